#pragma once

#include "cli/cli_options.h"

#include <ostream>

// --make-rom: reads the compiler's output (FileName), makes the image and writes it to OutFile
// through a temporary file beside it, renamed over it only when whole. Says what was read and
// made on out. Any fault is shown, leaves no output file and gives ExitUsage.
int RunMakeRom(const CliOptions& options, std::ostream& out);
