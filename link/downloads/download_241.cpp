#include "link/bootloader_commands.h"
#include "link/rs_link.h"
#include "link/downloads/bootloader_table.h"
#include "link/downloads/download_opening.h"
#include "link/downloads/download_request.h"
#include "link/downloads/download_steps.h"
#include "link/downloads/variant_downloads.h"
#include "link/progress_window.h"

namespace {
// This bootloader never receives the image's second page.
constexpr uint32_t KeptPage = 1;
} // namespace

// The request is ignored because everything comes from the row, which is why DownloadKeepHead can
// pass an empty one.
DownloadOpening KeepHeadOpening(const DownloadRequest&)
{
    return {
        .Variant = Bootloader241,
        .Rate = Bootloader241.BaudRate,
        .FileTest = FileTestAt::BeforeLink,
        .Taking = PortTaking::RateThenOpenIfClosed,
        .StopsOnOpenProblem = false,
        .RefusedRateEnds = false,
        .RestoresLink = true,
        .ClosesAtEnd = false,
        .ImagePageSize = Bootloader241.PageSize,
        .Label = std::nullopt,
        .ReopenPauseMs = IdentifyRoundPause,
        .RestartPauseMs = 0,
    };
}

DownloadOutcome DownloadKeepHead(TZr_RS& link, const std::string& fileName, const DownloadOptions& options)
{
    return OpenAndAwait(
        link, fileName, options, KeepHeadOpening({}),
        [&options](BootloaderCommands& commands, ProgressWindow& window, std::optional<FirmwareImage>& image) {
            LinkSession& session = commands.Session();
            return ShowingFailures(session, [&] {
                window.SetLabel(session.Text(IdentifyingTypeLabel));
                // The device's own first program bytes go back in place of the image's.
                image->ReplaceHead(commands.ReadDeviceHead());
                ClearToWrite(options);
                EraseWhereAsked(commands, window);
                ShowWritingStage(window, session.Text(WritingProgramLabel), true);
                if (!WritePages(commands, window, *image, 0, KeptPage))
                    return DownloadOutcome::Cancelled;
                SendFinish(commands);
                session.ShowInfo(FinishMessage(session, commands.Variant(), options));
                return DownloadOutcome::Finished;
            });
        });
}

DownloadOutcome RunKeepHead(TZr_RS& link, const DownloadRequest& request)
{
    return DownloadKeepHead(link, request.FileName, request.Options);
}
