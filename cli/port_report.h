#pragma once

#include "cli/cli_options.h"

#include <ostream>

class TZr_RS;

// --list-ports: one line per COM number that names a present device, or a JSON array of them.
// Opens no port.
bool PrintPortList(std::ostream& out, bool json);

// --trace: starts the link's trace; false after the message when the file cannot be made.
bool StartTrace(TZr_RS& link, const CliOptions& options);

// After a board whose replies came notably late: the latency note.
void PrintLatencyNote(std::ostream& out, TZr_RS& link);
