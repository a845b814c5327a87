#pragma once

#include <cstdint>
#include <optional>

// How a download ended, for the front ends to map (the command-line tool to exit codes). The user
// has already seen every message by then.
enum class DownloadOutcome {
    Finished,   // "Загрузка окончена." shown
    Error,      // a link, status or file error shown
    Mismatch,   // the image or the device is not the one expected
    Cancelled,  // no message
    Refused,    // another download runs on the link
    NoAnswer,   // the wait limit passed without an answer; no message
    NoFile,     // no file name given: nothing done, no message
};

struct DownloadOptions {
    // How long to wait for the bootloader, in ms from the first Identify; none: until cancelled.
    std::optional<uint32_t> WaitLimitMs;
};
