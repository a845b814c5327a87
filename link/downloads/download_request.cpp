/*
 * Turns a request into a row of the bootloader table and answers from that row: the page size and
 * rate known before any device is heard, the download itself, or a wait that only asks the device
 * something. Every function goes through VariantOf, so they agree on the bootloader even when the
 * address names none.
 */
#include "link/downloads/download_request.h"

#include "link/bootloader_commands.h"
#include "link/downloads/bootloader_table.h"
#include "link/downloads/download_opening.h"
#include "link/typed_devices.h"

const BootloaderVariant& VariantOf(const DownloadRequest& request)
{
    const BootloaderVariant* variant = FindBootloader(request.Variant);
    return variant ? *variant : DefaultBootloader();
}

std::size_t PageSizeBeforeAnswer(const DownloadRequest& request)
{
    const BootloaderVariant& variant = VariantOf(request);
    if (variant.Pages == PageRule::Fixed)
        return variant.PageSize;
    // An expected type that the device table does not know falls through to the smallest page,
    // just as if no type were asked for.
    if (request.CheckType)
        if (const auto device = FindTypedDevice(request.ExpectedType))
            return device->PageSize;
    return SmallestTypedPageSize();
}

std::optional<uint32_t> BootloaderRate(const DownloadRequest& request)
{
    const BootloaderVariant& variant = VariantOf(request);
    if (variant.Rate == RateRule::Fixed)
        return variant.BaudRate;
    return TypedBaudRate(request.ClockHz);
}

DownloadOutcome RunDownload(TZr_RS& link, const DownloadRequest& request)
{
    return VariantOf(request).Download(link, request);
}

DownloadOutcome AwaitBootloader(TZr_RS& link, const DownloadRequest& request, const AskBootloader& ask)
{
    // A copy of the variant's opening, changed below where a file or a restart is involved.
    // RestoresLink, Label and ReopenPauseMs stay the variant's own.
    DownloadOpening opening = VariantOf(request).Opening(request);
    // The opening acts only on the other two values, so with this one it makes no file test at
    // all.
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
