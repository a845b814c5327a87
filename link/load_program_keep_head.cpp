#include "common/messages.h"
#include "link/bootloader_commands.h"
#include "link/download_steps.h"
#include "link/firmware_image.h"
#include "link/library_download_parts.h"
#include "link/library_downloads.h"
#include "link/rs_link.h"

namespace {
// This bootloader never receives the image's second page.
constexpr uint32_t KeptPage = 1;
// Pause between Identify rounds, after the port has been opened anew.
constexpr uint32_t ReopenPause = 300;

DownloadOutcome Download(TZr_RS& link, const std::string& fileName, const DownloadOptions& options)
{
    if (const auto ended = FailedFileTest(fileName, options))
        return *ended;
    SavedLinkSettings saved(link);
    link.SetBaudRate(Bootloader241.BaudRate);
    // Through a closed port the bootloader would never be heard and the wait would never end.
    const bool opened = !link.PortOpen;
    if (opened)
        link.SetActive(true);
    const auto restore = [&link, &saved, opened] {
        saved.Restore();
        if (opened)
            link.SetActive(false);
    };
    std::optional<FirmwareImage> image = LoadImageShowingError(fileName, Bootloader241.PageSize, options);
    if (!image) {
        restore();
        return DownloadOutcome::Error;
    }

    DownloadScope scope(PowerOnLabel(link), restore);
    ProgressWindow& window = scope.Window();
    BootloaderCommands commands(link, Bootloader241);
    commands.Report = options.Report;
    const WaitResult wait =
        WaitForBootloader(commands, window, ReopenAndPause(link, ReopenPause), options.WaitLimitMs);
    if (const auto ended = UnansweredOutcome(wait))
        return *ended;

    return ShowingFailures([&] {
        window.SetLabel(IdentifyingTypeLabel);
        // The device's own first program bytes go back in place of the image's.
        image->ReplaceHead(commands.ReadDeviceHead());
        ShowWritingStage(window, WritingProgramLabel, true);
        if (!WritePages(commands, window, *image, 0, KeptPage))
            return DownloadOutcome::Cancelled;
        FinishIgnoringFailure(commands);
        ShowInfo(DownloadFinishedMessage);
        return DownloadOutcome::Finished;
    });
}
}  // namespace

DownloadOutcome DownloadKeepHead(TZr_RS& link, const std::string& fileName, const DownloadOptions& options)
{
    return RunGuarded(link, [&] { return Download(link, fileName, options); });
}
