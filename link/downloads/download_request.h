#pragma once

#include "link/download_outcome.h"
#include "link/downloads/bootloader_table.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class BootloaderCommands;
class TZr_RS;

// One download, as the window program, the command-line tool and its production line ask for it.
struct DownloadRequest {
    uint8_t Variant = DefaultBootloader().Address;  // the bootloader, by its device address
    std::string FileName;
    double ClockHz = 0;      // the device clock, where the rate comes from it
    bool CheckType = false;  // where a type code is reported: load only into a device that reports ExpectedType
    uint16_t ExpectedType = 0;
    DownloadOptions Options;
};

// The request's bootloader; the default row for an address that names none.
const BootloaderVariant& VariantOf(const DownloadRequest& request);

// The page size that the bootloader writes, as far as it is known before the device has answered:
// for 240 the page of the required type code, or else the smallest of any type.
std::size_t PageSizeBeforeAnswer(const DownloadRequest& request);

// The rate the bootloader talks at; for 240 the clock's, nothing for a clock that gives no rate.
std::optional<uint32_t> BootloaderRate(const DownloadRequest& request);

// Runs the download of the request's row on the link (variant_downloads.h tells what each one does).
DownloadOutcome RunDownload(TZr_RS& link, const DownloadRequest& request);

// What is asked of a bootloader that has answered.
using AskBootloader = std::function<DownloadOutcome(BootloaderCommands& commands)>;

// Waits for the request's bootloader as its download would (its rate, waiting text, rounds and
// pause between them), but without a file: the port is opened first and closed at the end, and a
// port or a rate it does not take is shown and ends the run. Then asks it (the command-line
// tool's --identify).
DownloadOutcome AwaitBootloader(TZr_RS& link, const DownloadRequest& request, const AskBootloader& ask);
