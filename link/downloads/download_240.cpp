#include "common/clock.h"
#include "common/messages.h"
#include "link/bootloader_commands.h"
#include "link/downloads/download_opening.h"
#include "link/downloads/download_steps.h"
#include "link/downloads/variant_downloads.h"
#include "link/downloads/variant_openings.h"
#include "link/progress_window.h"
#include "link/typed_devices.h"
#include "link/unwritten_tail.h"

namespace {
constexpr TextKey WrongMicrocontrollerMessage = TextKey("link.wrong-microcontroller");
constexpr TextKey ImageTooLongMessage = TextKey("link.image-too-long");
constexpr TextKey ErasingLabel = TextKey("link.label.erasing");
// The bootloader is busy with its flash for a while after it has acknowledged the erase.
constexpr uint32_t AfterErasePause = 1000;
} // namespace

DownloadOpening TypedOpening(double clockHz)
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

DownloadOutcome DownloadTyped(TZr_RS& link, const std::string& fileName, bool checkType, double clockHz,
                              uint16_t expectedType, const DownloadOptions& options)
{
    return OpenAndAwait(
        link, fileName, options, TypedOpening(clockHz),
        [&](BootloaderCommands& commands, ProgressWindow& window, std::optional<FirmwareImage>& image) {
            return ShowingFailures([&] {
                window.SetLabel(Text(IdentifyingTypeLabel));
                const uint16_t typeCode = commands.ReadTypeCode();
                const std::optional<TypedDevice> device = FindTypedDevice(typeCode);
                if ((checkType && typeCode != expectedType) || !device) {
                    ShowError(Text(WrongMicrocontrollerMessage));
                    return DownloadOutcome::Mismatch;
                }
                if (image->Size() > device->MaxImageSize) {
                    ShowError(Text(ImageTooLongMessage));
                    return DownloadOutcome::Error;
                }
                RequireWholePage(*image, device->PageSize, fileName);
                if (options.RefusesProgramPastPages)
                    RequireNoProgramPastPages(*image, device->PageSize, Bootloader240, fileName);
                commands.PageSize = device->PageSize;
                commands.PieceSize = device->PieceSize;
                ClearToWrite(options);

                window.SetLabel(Text(ErasingLabel));
                commands.Erase();
                SleepMs(AfterErasePause);
                ShowWritingStage(window, Text(WritingProgramLabel), true);
                if (!WritePages(commands, window, *image, 0))
                    return DownloadOutcome::Cancelled;
                // A failed Finish counts here: the device may not have taken the image.
                commands.Finish();
                ShowInfo(FinishMessage(commands.Variant(), options));
                return DownloadOutcome::Finished;
            });
        });
}
