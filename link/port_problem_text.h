#pragma once

#include "platform/port_problem.h"
#include "platform/serial_device.h"

#include <string>

// "COM3 (/dev/ttyUSB0): <why>": what keeps port n from being used, for the user.
std::string PortProblemText(int portNumber, const PortProblem& problem);

// The reason alone, as a sentence.
std::string PortProblemReason(const PortProblem& problem);

// What a network serial port tells the user once, naming it by its URL; nothing for a trace line.
std::string PortNoteText(const std::string& url, const PortNote& note);
