#pragma once

#include "cli/board_progress.h"
#include "cli/cli_options.h"
#include "cli/run_events.h"

#include <ostream>

class TZr_RS;

// --identify: waits for the chosen bootloader as its download does (the same port settings,
// waiting text and rounds), prints what its Identify reply tells, and sends nothing more: the
// device stays in its bootloader. ExitFinished once it answered, ExitNoAnswer when the wait limit
// ran out, ExitCancelled on Ctrl+C, ExitFailed when the port or the reply failed.
int RunIdentify(TZr_RS& link, const CliOptions& options, BoardContext& board, RunEvents& events,
                std::ostream& out);
