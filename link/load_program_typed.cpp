/*
 * Downloads to devices whose page size, piece size and capacity are known only after the
 * bootloader has reported its type code. The clock frequency gives the baud rate, the image is
 * loaded before the device is contacted, and the type code then selects the table entry that sets
 * the limits and the command sizes. Erasing starts only after the checks of type, image length and
 * page size have passed.
 */
#include "common/clock.h"
#include "common/messages.h"
#include "link/bootloader_commands.h"
#include "link/download_steps.h"
#include "link/firmware_image.h"
#include "link/library_download_parts.h"
#include "link/library_downloads.h"
#include "link/rs_link.h"
#include "link/typed_devices.h"


namespace {
const char* const WrongMicrocontrollerMessage = "В устройстве неверный микроконтроллер.";
const char* const ImageTooLongMessage = "Что-то длинновата программка-то.";
const char* const ErasingLabel = "Очистка устройства...";
// The bootloader is busy with its flash for a while after it has acknowledged the erase.
constexpr uint32_t AfterErasePause = 1000;
// Pause between Identify rounds, after the port has been opened anew.
constexpr uint32_t ReopenPause = 300;

DownloadOutcome Download(TZr_RS& link, const std::string& fileName, bool checkType, double clockHz,
                         uint16_t expectedType, const DownloadOptions& options)
{
    link.SetActive(true);
    // Taken before the rate changes below, so that it holds the caller's rate.
    SavedLinkSettings saved(link);
    const std::optional<uint32_t> rate = TypedBaudRate(clockHz);
    if (rate)
        link.SetBaudRate(*rate);
    // The link keeps the rate the port read back: a driver that rounds it has refused it.
    if (!rate || link.BaudRate != *rate) {
        // The scope that restores the settings does not exist yet, so each early return up to that
        // point puts the rate back itself.
        saved.RestoreBaudRate();
        ShowError(RateRefusedMessage);
        return DownloadOutcome::Error;
    }
    if (const auto ended = FailedFileTest(fileName, options)) {
        saved.RestoreBaudRate();
        return *ended;
    }
    // The device's page size is still unknown, so the image is held to the smallest one; the check
    // is repeated with the real size once the type is known.
    std::optional<FirmwareImage> image = LoadImageShowingError(fileName, SmallestTypedPageSize(), options);
    if (!image) {
        saved.RestoreBaudRate();
        return DownloadOutcome::Error;
    }

    // From here on the scope has the restoring to do, and the returns below no longer call it
    // themselves.
    DownloadScope scope(PowerOnLabel(link), [&saved] { saved.Restore(); });
    ProgressWindow& window = scope.Window();
    BootloaderCommands commands(link, Bootloader240);
    commands.Report = options.Report;
    const WaitResult wait =
        WaitForBootloader(commands, window, ReopenAndPause(link, ReopenPause), options.WaitLimitMs);
    if (const auto ended = UnansweredOutcome(wait))
        return *ended;

    return ShowingFailures([&] {
        window.SetLabel(IdentifyingTypeLabel);
        const uint16_t typeCode = commands.ReadTypeCode();
        const std::optional<TypedDevice> device = FindTypedDevice(typeCode);
        // Without checkType the expected type is ignored, but the code must still be in the table:
        // the sizes used below come from that entry.
        if ((checkType && typeCode != expectedType) || !device) {
            ShowError(WrongMicrocontrollerMessage);
            return DownloadOutcome::Mismatch;
        }
        // An image of exactly MaxImageSize is accepted.
        if (image->Size() > device->MaxImageSize) {
            ShowError(ImageTooLongMessage);
            return DownloadOutcome::Error;
        }
        // If the smallest page were 64 bytes and this device's 128, a 100-byte image would have
        // passed the earlier check and would be stopped here, before the erase.
        RequireWholePage(*image, device->PageSize, fileName);
        // Both sizes must be set before WritePages, which sends the image through these commands.
        commands.PageSize = device->PageSize;
        commands.PieceSize = device->PieceSize;

        // Past this point a cancelled or failed download comes after the erase command, so the
        // device can no longer be counted on to hold its former program.
        window.SetLabel(ErasingLabel);
        commands.Erase();
        Sleep(AfterErasePause);
        ShowWritingStage(window, WritingProgramLabel, true);
        if (!WritePages(commands, window, *image, 0))
            return DownloadOutcome::Cancelled;
        // A failed Finish counts here: the device may not have taken the image.
        commands.Finish();
        ShowInfo(DownloadFinishedMessage);
        return DownloadOutcome::Finished;
    });
}
}  // namespace

DownloadOutcome DownloadTyped(TZr_RS& link, const std::string& fileName, bool checkType, double clockHz,
                              uint16_t expectedType, const DownloadOptions& options)
{
    return RunGuarded(link,
                      [&] { return Download(link, fileName, checkType, clockHz, expectedType, options); });
}
