#pragma once

#include "common/text.h"
#include "link/download_outcome.h"

#include <cstdint>
#include <optional>

struct DownloadOpening;
struct DownloadRequest;
class TZr_RS;

// What a bootloader's Identify reply tells: the type and version that an image's trailer names,
// a type code looked up in the type table, or the device's own first program bytes.
enum class IdentityReply { TypeVersion, TypeCode, DeviceHead };

// Where the rate of the link comes from: the row's BaudRate, or the device clock of the request.
enum class RateRule { Fixed, FromClock };

// Where the page and piece sizes come from: the row, or the type code that the device reports.
enum class PageRule { Fixed, FromTypeCode };

// One bootloader: everything the front ends and the library ask of it. The rows are in
// link/downloads/bootloader_table.h; each row's download, opening and description live in its
// download file.
struct BootloaderVariant {
    uint8_t Address;             // the device address it answers to
    int IdentifyFields;          // bytes of identification that its Identify reply carries
    RateRule Rate;
    uint32_t BaudRate;           // Fixed: the rate; FromClock: 0
    PageRule Pages;
    uint32_t PageSize;           // Fixed: the sizes; FromTypeCode: 0
    uint32_t PieceSize;
    uint8_t PageAddressBytes;    // 4, or 3 for a 24-bit address
    bool AddsBaseAddress;        // the image trailer's BaseAddress is part of the page address
    uint32_t AddressOffset;      // added to every page address
    uint32_t AddressStep;        // page address advance per page; 0: the page size
    uint16_t WritePageTimeout;   // ms
    std::optional<uint16_t> FinishTimeout;  // none: the reply time-out last set stays
    bool ReadsStatus;            // WritePage replies carry flags and a result code: each write is confirmed
    int WritePageAttempts;
    std::optional<TextKey> ResultCode4Message;  // none where no status is read
    bool ReadsTrailer;           // the image ends in a trailer that names its type, version and base
    IdentityReply Identity;
    bool Erases;                 // the device is erased before the first page
    bool FinishFailureEnds;      // a failed Finish fails the download: the device may not have taken it
    bool Default;                // the bootloader of a request that names none (one row)
    TextKey Description;         // one line of the command line's help: rate and what sets it apart
    DownloadOutcome (*Download)(TZr_RS& link, const DownloadRequest& request);
    DownloadOpening (*Opening)(const DownloadRequest& request);  // how it takes the port and waits
};
