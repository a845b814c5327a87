#include "link/bootloader_commands.h"
#include "link/rs_link.h"
#include "link/downloads/bootloader_table.h"
#include "link/downloads/download_opening.h"
#include "link/downloads/download_request.h"
#include "link/downloads/download_steps.h"
#include "link/downloads/variant_downloads.h"
#include "link/progress_window.h"
#include "link/typed_devices.h"
#include "link/unwritten_tail.h"

namespace {
constexpr TextKey WrongMicrocontrollerMessage = TextKey("link.wrong-microcontroller");
constexpr TextKey ImageTooLongMessage = TextKey("link.image-too-long");

// Shared by TypedOpening and DownloadTyped, so that both open at the same rate for a given clock.
// When the clock gives no rate, Rate is empty and RefusedRateEnds makes the opening stop with an
// error.
DownloadOpening OpeningAtClock(double clockHz)
{
    return {
        .Variant = Bootloader240,
        .Rate = TypedBaudRate(clockHz),
        .FileTest = FileTestAt::AfterRate,
        .Taking = PortTaking::OpenThenRate,
        .StopsOnOpenProblem = false,
        .RefusedRateEnds = true,
        .RestoresLink = true,
        .ClosesAtEnd = false,
        .ImagePageSize = SmallestTypedPageSize(),
        .Label = std::nullopt,
        .ReopenPauseMs = IdentifyRoundPause,
        .RestartPauseMs = 0,
    };
}
} // namespace

DownloadOpening TypedOpening(const DownloadRequest& request) { return OpeningAtClock(request.ClockHz); }

DownloadOutcome DownloadTyped(TZr_RS& link, const std::string& fileName, bool checkType, double clockHz,
                              uint16_t expectedType, const DownloadOptions& options)
{
    return OpenAndAwait(
        link, fileName, options, OpeningAtClock(clockHz),
        [&](BootloaderCommands& commands, ProgressWindow& window, std::optional<FirmwareImage>& image) {
            LinkSession& session = commands.Session();
            return ShowingFailures(session, [&] {
                window.SetLabel(session.Text(IdentifyingTypeLabel));
                const uint16_t typeCode = commands.ReadTypeCode();
                const std::optional<TypedDevice> device = FindTypedDevice(typeCode);
                if ((checkType && typeCode != expectedType) || !device) {
                    session.ShowError(session.Text(WrongMicrocontrollerMessage), "type-mismatch");
                    return DownloadOutcome::Mismatch;
                }
                if (image->Size() > device->MaxImageSize) {
                    session.ShowError(session.Text(ImageTooLongMessage), "image-too-long");
                    return DownloadOutcome::Error;
                }
                RequireWholePage(*image, device->PageSize, fileName);
                if (options.RefusesProgramPastPages)
                    RequireNoProgramPastPages(*image, device->PageSize, commands.Variant(), fileName);
                commands.PageSize = device->PageSize;
                commands.PieceSize = device->PieceSize;
                ClearToWrite(options);
                EraseWhereAsked(commands, window);
                ShowWritingStage(window, session.Text(WritingProgramLabel), true);
                if (!WritePages(commands, window, *image, 0))
                    return DownloadOutcome::Cancelled;
                SendFinish(commands);
                session.ShowInfo(FinishMessage(session, commands.Variant(), options));
                return DownloadOutcome::Finished;
            });
        });
}

DownloadOutcome RunTyped(TZr_RS& link, const DownloadRequest& request)
{
    return DownloadTyped(link, request.FileName, request.CheckType, request.ClockHz, request.ExpectedType,
                         request.Options);
}
