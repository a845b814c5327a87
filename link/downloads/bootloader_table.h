/*
 * Gathers the fixed facts of each bootloader in one compile-time array and links every row to the
 * two functions that run and open its download. FindBootloader and DefaultBootloader hand out a
 * pointer or reference into that array, so a row can be identified by its address in memory. The
 * static assertions walk the whole array during the build: a repeated address, a second default or
 * columns that contradict each other stop the compilation. The Run and Opening functions are only
 * declared here, so that the rows can point at them.
 */
#pragma once

#include "link/bootloader_variant.h"

#include <algorithm>
#include <cstdint>
#include <optional>

// The bootloaders, one row each. A row and its download file (download_<address>.cpp, which
// defines the row's download and opening) make a variant; the front ends, the
// command line's help and the library read the columns and name no variant themselves.

DownloadOutcome RunFirmware(TZr_RS& link, const DownloadRequest& request);
DownloadOpening FirmwareOpening(const DownloadRequest& request);

// The one pair that depends on the request's clock: the row leaves BaudRate, PageSize and
// PieceSize at 0, and the download fills them in from the clock and from the type code the device
// reports.
DownloadOutcome RunTyped(TZr_RS& link, const DownloadRequest& request);
DownloadOpening TypedOpening(const DownloadRequest& request);

DownloadOutcome RunKeepHead(TZr_RS& link, const DownloadRequest& request);
DownloadOpening KeepHeadOpening(const DownloadRequest& request);

DownloadOutcome RunChecked(TZr_RS& link, const DownloadRequest& request);
DownloadOpening CheckedOpening(const DownloadRequest& request);

// The order of the rows is the order in which the command line lists them.
inline constexpr BootloaderVariant Bootloaders[] = {
    {
        .Address = 244, .IdentifyFields = 3,
        .Rate = RateRule::Fixed, .BaudRate = 19200,
        .Pages = PageRule::Fixed, .PageSize = 2048, .PieceSize = 32,
        .PageAddressBytes = 4, .AddsBaseAddress = true, .AddressOffset = 0, .AddressStep = 2048,
        .WritePageTimeout = 800, .FinishTimeout = std::nullopt,
        .ReadsStatus = true, .WritePageAttempts = 3, .ResultCode4Message = TextKey("link.write-failed-2"),
        .ReadsTrailer = true, .Identity = IdentityReply::TypeVersion,
        .Erases = false, .FinishFailureEnds = false, .Default = true,
        .Description = TextKey("link.variant.244.help"), .Download = RunFirmware, .Opening = FirmwareOpening,
    },
    {
        .Address = 240, .IdentifyFields = 3,
        .Rate = RateRule::FromClock, .BaudRate = 0,
        .Pages = PageRule::FromTypeCode, .PageSize = 0, .PieceSize = 0,
        .PageAddressBytes = 3, .AddsBaseAddress = false, .AddressOffset = 0, .AddressStep = 0,
        .WritePageTimeout = 1000, .FinishTimeout = 100,
        .ReadsStatus = false, .WritePageAttempts = 1, .ResultCode4Message = std::nullopt,
        .ReadsTrailer = false, .Identity = IdentityReply::TypeCode,
        .Erases = true, .FinishFailureEnds = true, .Default = false,
        .Description = TextKey("link.variant.240.help"), .Download = RunTyped, .Opening = TypedOpening,
    },
    {
        .Address = 241, .IdentifyFields = 12,
        .Rate = RateRule::Fixed, .BaudRate = 115200,
        .Pages = PageRule::Fixed, .PageSize = 1536, .PieceSize = 128,
        .PageAddressBytes = 3, .AddsBaseAddress = false, .AddressOffset = 0, .AddressStep = 1024,
        .WritePageTimeout = 800, .FinishTimeout = 100,
        .ReadsStatus = false, .WritePageAttempts = 1, .ResultCode4Message = std::nullopt,
        .ReadsTrailer = false, .Identity = IdentityReply::DeviceHead,
        .Erases = false, .FinishFailureEnds = false, .Default = false,
        .Description = TextKey("link.variant.241.help"), .Download = RunKeepHead, .Opening = KeepHeadOpening,
    },
    {
        .Address = 252, .IdentifyFields = 3,
        .Rate = RateRule::Fixed, .BaudRate = 115200,
        .Pages = PageRule::Fixed, .PageSize = 4096, .PieceSize = 32,
        .PageAddressBytes = 4, .AddsBaseAddress = true, .AddressOffset = 0x80000000u, .AddressStep = 4096,
        .WritePageTimeout = 800, .FinishTimeout = 100,
        .ReadsStatus = true, .WritePageAttempts = 3, .ResultCode4Message = TextKey("link.low-power-2"),
        .ReadsTrailer = true, .Identity = IdentityReply::TypeVersion,
        .Erases = false, .FinishFailureEnds = false, .Default = false,
        .Description = TextKey("link.variant.252.help"), .Download = RunChecked, .Opening = CheckedOpening,
    },
};
// These names are tied to the rows by index, while FindBootloader goes by Address. A row inserted
// or moved above needs the indices changed with it, or a download would run with another row's
// columns.
inline constexpr const BootloaderVariant& Bootloader244 = Bootloaders[0];
inline constexpr const BootloaderVariant& Bootloader240 = Bootloaders[1];
inline constexpr const BootloaderVariant& Bootloader241 = Bootloaders[2];
inline constexpr const BootloaderVariant& Bootloader252 = Bootloaders[3];

// The row of the bootloader that answers to this address; nothing when none does.
constexpr const BootloaderVariant* FindBootloader(uint8_t address)
{
    // The loop variable has to be a reference: its address is returned, and a copy would be gone
    // by then.
    for (const BootloaderVariant& variant : Bootloaders)
        if (variant.Address == address)
            return &variant;
    // An address without a row, such as 243, ends here. VariantOf turns the null into the default
    // row, so a caller that must reject unknown addresses has to test for it itself.
    return nullptr;
}

// The row that says it is the default.
constexpr const BootloaderVariant& DefaultBootloader()
{
    // The result is dereferenced without a test for the end of the array; the assertion below,
    // that exactly one row is the default, is what permits this.
    return *std::ranges::find_if(Bootloaders, &BootloaderVariant::Default);
}

static_assert(std::ranges::count_if(Bootloaders, &BootloaderVariant::Default) == 1, "one row is the default");
// FindBootloader returns the first match, so a second row with the same address would get a
// pointer to the earlier row, differ from its own address and fail here.
static_assert(std::ranges::all_of(Bootloaders,
                                  [](const BootloaderVariant& v) { return FindBootloader(v.Address) == &v; }),
              "each address names one row");

// A fixed rule has its number, whole pieces make a page, and a status read has its messages.
constexpr bool Consistent(const BootloaderVariant& v)
{
    // Comparing the two truths demands both directions: a fixed rate needs a number, and a rate
    // from the clock must leave it 0. Row 240 gives false == false, which passes.
    const bool rate = (v.Rate == RateRule::Fixed) == (v.BaudRate != 0);
    const bool pages = (v.Pages == PageRule::Fixed) == (v.PageSize != 0);
    // The test for 0 comes first and lets row 240 through; the PieceSize test then keeps the
    // remainder from dividing by zero. Row 241 passes with 1536 / 128 = 12 pieces, row 252 with
    // 4096 / 32 = 128.
    const bool wholePieces = v.PageSize == 0 || (v.PieceSize != 0 && v.PageSize % v.PieceSize == 0);
    return rate && pages && wholePieces && v.ReadsStatus == v.ResultCode4Message.has_value();
}
static_assert(std::ranges::all_of(Bootloaders, Consistent), "every row is consistent");
