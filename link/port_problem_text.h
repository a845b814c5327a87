#pragma once

#include "platform/port_problem.h"
#include "platform/serial_device.h"

#include <string>

// "COM3 (/dev/ttyUSB0): <why>", or "/dev/ttyUSB9: <why>" for a port named directly: what keeps
// the port from being used, for the user.
std::string PortProblemText(const PortRef& port, const PortProblem& problem);

// The reason alone, as a sentence.
std::string PortProblemReason(const PortProblem& problem);

// What a network serial port tells the user once, naming it by its URL; nothing for a trace line.
std::string PortNoteText(const std::string& url, const PortNote& note);
