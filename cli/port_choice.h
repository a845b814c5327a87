#pragma once

#include "cli/cli_options.h"

#include <string>

class TZr_RS;

// Points the COM numbers at devices and returns the number the tool is to use, 0 when nothing
// names one.
// --device puts its path on a number of its own and makes every other number name nothing, so
// that no other port can be opened in its place. Otherwise the loader's settings file applies its
// [Ports] paths, and --port or its [RS232] Port gives the number.
int PreparePort(const CliOptions& options);

// The port as the user named it, for the screen and the records: "COM5" from the COM-number
// table, or the path or URL given with --device (or --port).
std::string PortName(const CliOptions& options, int port);
// The same with the device behind a COM number: "COM5 (/dev/ttyUSB4)".
std::string PortTitle(const CliOptions& options, int port);

// Whether the link can open the port, probed alone; shows the reason when not. Unlike the window
// program, the tool never falls back to another port: a line of devices is no place for guessing.
bool PortUsable(TZr_RS& link, int port);

extern const char* const LoaderSettingsName;
// The loader's settings file that the tool reads: where the window program beside it keeps it.
std::string LoaderSettingsPath();
