#pragma once

// The exit codes of armloader-cli.
enum ExitCode {
    ExitFinished = 0,
    ExitFailed = 1,
    ExitUsage = 2,
    ExitNoAnswer = 3,
    ExitCancelled = 130,  // as a shell reports a program ended by SIGINT
};
