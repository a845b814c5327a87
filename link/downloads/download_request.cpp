#include "link/downloads/download_request.h"

#include "link/bootloader_commands.h"
#include "link/downloads/variant_downloads.h"
#include "link/downloads/variant_openings.h"
#include "link/typed_devices.h"

#include <algorithm>

const BootloaderVariant& VariantOf(const DownloadRequest& request)
{
    const auto variant = std::ranges::find(Bootloaders, request.Variant, &BootloaderVariant::Address);
    return variant == std::ranges::end(Bootloaders) ? Bootloader244 : *variant;
}

std::size_t PageSizeBeforeAnswer(const DownloadRequest& request)
{
    const BootloaderVariant& variant = VariantOf(request);
    if (variant.PageSize != 0)
        return variant.PageSize;
    if (request.CheckType)
        if (const auto device = FindTypedDevice(request.ExpectedType))
            return device->PageSize;
    return SmallestTypedPageSize();
}

std::optional<uint32_t> BootloaderRate(const DownloadRequest& request)
{
    const BootloaderVariant& variant = VariantOf(request);
    if (variant.BaudRate != 0)
        return variant.BaudRate;
    return TypedBaudRate(request.ClockHz);
}

namespace {
// Each row of the variant table with its download and its opening, which a request reaches by the
// row alone.
struct VariantDownload {
    const BootloaderVariant& Variant;
    DownloadOutcome (*Run)(TZr_RS& link, const DownloadRequest& request);
    DownloadOpening (*Opening)(const DownloadRequest& request);
};

// clang-format off
const VariantDownload Downloads[] = {
    {Bootloader244,
     [](TZr_RS& link, const DownloadRequest& r) { return DownloadFirmware(link, r.FileName, r.Options); },
     [](const DownloadRequest&) { return FirmwareOpening(); }},
    {Bootloader240,
     [](TZr_RS& link, const DownloadRequest& r) {
         return DownloadTyped(link, r.FileName, r.CheckType, r.ClockHz, r.ExpectedType, r.Options);
     },
     [](const DownloadRequest& r) { return TypedOpening(r.ClockHz); }},
    {Bootloader241,
     [](TZr_RS& link, const DownloadRequest& r) { return DownloadKeepHead(link, r.FileName, r.Options); },
     [](const DownloadRequest&) { return KeepHeadOpening(); }},
    {Bootloader252,
     [](TZr_RS& link, const DownloadRequest& r) { return DownloadChecked(link, r.FileName, r.Options); },
     [](const DownloadRequest&) { return CheckedOpening(); }},
};
// clang-format on

const VariantDownload& DownloadOf(const DownloadRequest& request)
{
    const BootloaderVariant& variant = VariantOf(request);
    return *std::ranges::find_if(Downloads, [&variant](const VariantDownload& d) { return &d.Variant == &variant; });
}
} // namespace

DownloadOutcome RunDownload(TZr_RS& link, const DownloadRequest& request)
{
    return DownloadOf(request).Run(link, request);
}

DownloadOutcome AwaitBootloader(TZr_RS& link, const DownloadRequest& request, const AskBootloader& ask)
{
    DownloadOpening opening = DownloadOf(request).Opening(request);
    opening.FileTest = FileTestAt::AfterAnswer; // nothing is written: no file to test or read
    opening.ImagePageSize = std::nullopt;
    opening.Taking = PortTaking::OpenThenRate;
    opening.StopsOnOpenProblem = true;
    opening.RefusedRateEnds = true;
    opening.ClosesAtEnd = true;
    opening.RestartPauseMs = 0; // nor does the device restart
    return OpenAndAwait(link, "", request.Options, opening,
                        [&ask](BootloaderCommands& commands, ProgressWindow&, std::optional<FirmwareImage>&) {
                            return ask(commands);
                        });
}
