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
DownloadOpening OpeningOf(const DownloadRequest& request)
{
    switch (VariantOf(request).Address) {
    case 240: return TypedOpening(request.ClockHz);
    case 241: return KeepHeadOpening();
    case 252: return CheckedOpening();
    default: return FirmwareOpening();
    }
}
} // namespace

DownloadOutcome RunDownload(TZr_RS& link, const DownloadRequest& request)
{
    const std::string& file = request.FileName;
    switch (VariantOf(request).Address) {
    case 240:
        return DownloadTyped(link, file, request.CheckType, request.ClockHz, request.ExpectedType, request.Options);
    case 241: return DownloadKeepHead(link, file, request.Options);
    case 252: return DownloadChecked(link, file, request.Options);
    default: return DownloadFirmware(link, file, request.Options);
    }
}

DownloadOutcome AwaitBootloader(TZr_RS& link, const DownloadRequest& request, const AskBootloader& ask)
{
    DownloadOpening opening = OpeningOf(request);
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
