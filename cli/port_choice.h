#pragma once

#include "cli/cli_options.h"
#include "platform/serial_device.h"

#include <optional>
#include <string>
#include <vector>

class TZr_RS;

// Applies the loader's settings file's [Ports] paths to the COM numbers (read only, once, before
// any port is opened) and returns the ports the tool is to use, in the order given: each of the
// command line's, or else the one its [RS232] Port names (a Number of 0 and no Path when it names
// none). A port named by its path or URL is its own: it borrows no COM number.
std::vector<PortRef> PreparePorts(const CliOptions& options);

// The message when two of the ports are one device (a number and its path, two links to one
// node, one URL twice); nothing when they all differ.
std::optional<std::string> SamePortTwice(const std::vector<PortRef>& ports);

// Whether the link can open the port, probed alone; shows the reason when not. Unlike the window
// program, the tool never falls back to another port: a line of devices is no place for guessing.
bool PortUsable(TZr_RS& link, const PortRef& port);

// Puts the link on the port (its number, or its name for one named directly) with the command
// line's port type and the tool's reply time-out.
void UsePort(TZr_RS& link, const PortRef& port, const CliOptions& options);

extern const char* const LoaderSettingsName;
// The loader's settings file that the tool reads: where the window program beside it keeps it.
std::string LoaderSettingsPath();
