#pragma once

#include "cli/board_progress.h"
#include "cli/cli_options.h"
#include "cli/run_events.h"
#include "link/downloads/download_request.h"

#include <cstddef>
#include <string>

class TZr_RS;

// What --identify and --check learnt: how the wait ended, the last message shown, what the device
// told, how long it took, and the port as the user named it.
struct QueryAnswer {
    DownloadOutcome Outcome = DownloadOutcome::Error;
    std::string LastMessage;
    std::string Code;
    DownloadReport Report;
    double Seconds = 0;
    std::string Port;
};

// Waits for the command line's bootloader as its download does and asks it (AwaitBootloader);
// a wait limit that ran out is told. imageSize: of the image the answer is compared with, 0 if none.
QueryAnswer QueryBootloader(TZr_RS& link, const CliOptions& options, BoardContext& board, std::size_t imageSize,
                            const AskBootloader& ask);

// The result for scripts as the outcome table has it (the last message shown, what the device
// told, the time); a caller whose question was answered puts its own outcome and message over it.
RunResult ResultOf(const QueryAnswer& answer);
