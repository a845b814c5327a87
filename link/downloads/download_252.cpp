/*
 * Supplies the opening and texts for the bootloader at address 252; the steps after the answer are
 * those of WriteTrailerCheckedImage, shared with 244. What differs is the handling of the port: it
 * is set to its rate before it is opened, rests longer between Identify rounds, and is opened
 * again after the end at the rate the link had before.
 */
#include "link/bootloader_commands.h"
#include "link/downloads/bootloader_table.h"
#include "link/downloads/download_opening.h"
#include "link/downloads/download_request.h"
#include "link/downloads/download_steps.h"
#include "link/downloads/variant_downloads.h"

namespace {
constexpr TextKey WrongFirmwareVersionMessage = TextKey("link.wrong-firmware-version");
constexpr TextKey CheckingFirmwareLabel = TextKey("link.label.checking-firmware");
// Pause between Identify rounds, after the port has been opened anew.
constexpr uint32_t ReopenPause = 3000;
// The device restarts into the new firmware after Finish; the port is opened again once it runs.
constexpr uint32_t RestartPause = 5000;
} // namespace

// The file is tested before the link is touched, but its content is read only after the answer, so
// it can still fail then. The restart pause belongs to the clean-up of the progress window, which
// runs on every way out once the window is up, so a cancelled wait takes these five seconds too.
DownloadOpening CheckedOpening(const DownloadRequest&)
{
    return {
        .Variant = Bootloader252,
        .Rate = Bootloader252.BaudRate,
        .FileTest = FileTestAt::BeforeLink,
        .Taking = PortTaking::RateThenOpen,
        .StopsOnOpenProblem = false,
        .RefusedRateEnds = false,
        .RestoresLink = true,
        .ClosesAtEnd = false,
        .ImagePageSize = std::nullopt,
        .Label = OnlyThisDeviceLabel,
        .ReopenPauseMs = ReopenPause,
        .RestartPauseMs = RestartPause,
    };
}

DownloadOutcome DownloadChecked(TZr_RS& link, const std::string& fileName, const DownloadOptions& options)
{
    return OpenAndAwait(link, fileName, options, CheckedOpening({}),
                        [&](BootloaderCommands& commands, ProgressWindow& window, std::optional<FirmwareImage>&) {
                            return WriteTrailerCheckedImage(
                                commands, window, fileName, options,
                                {CheckingFirmwareLabel, WrongFirmwareVersionMessage, WritingProgramLabel});
                        });
}

DownloadOutcome RunChecked(TZr_RS& link, const DownloadRequest& request)
{
    return DownloadChecked(link, request.FileName, request.Options);
}
