#pragma once

#include <cstdint>
#include <optional>
#include <string>

class TZr_RS;

// How a download ended, for the front ends to map (the command-line tool to exit codes).
enum class DownloadOutcome {
    Finished,   // "Загрузка окончена." shown
    Error,      // a link, status or file error shown
    Mismatch,   // the image is not for this microcontroller type and version
    Cancelled,  // no message
    Refused,    // another download runs on the link
    NoAnswer,   // the wait limit passed without an answer; no message
};

struct DownloadOptions {
    // How long to wait for the bootloader, in ms from the first Identify; none: until cancelled.
    std::optional<uint32_t> WaitLimitMs;
};

// The loader's download into the 244 bootloader: opens the port, waits for the bootloader while
// the user power-cycles the device, checks the image's type and version, writes it page by page,
// sends Finish and reports. The progress window comes from CreateProgressWindow(). Every message
// is shown while that window is up; the clean-up (window destroyed, port closed) follows on every
// way out.
DownloadOutcome DownloadFirmware(TZr_RS& link, const std::string& fileName, const DownloadOptions& options = {});

extern const char* const PowerCycleLabel;
extern const char* const CheckingVersionLabel;
extern const char* const WritingFirmwareLabel;
extern const char* const TypeMismatchMessage;
