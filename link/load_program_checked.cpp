#include "common/clock.h"
#include "common/messages.h"
#include "common/pump.h"
#include "link/bootloader_commands.h"
#include "link/download_steps.h"
#include "link/firmware_image.h"
#include "link/library_download_parts.h"
#include "link/library_downloads.h"
#include "link/rs_link.h"

const char* const WrongFirmwareVersionMessage = "Неверная версия прошивки.";

namespace {
const char* const CheckingFirmwareLabel = "Определение версии прошивки...";
// An adapter that lost the device while it was powered off may need the port opened anew.
constexpr uint32_t ReopenPause = 3000;
// The device restarts into the new firmware after Finish; the port is opened again once it runs.
constexpr uint32_t RestartPause = 5000;
}  // namespace

DownloadOutcome DownloadChecked(TZr_RS& link, const std::string& fileName, const DownloadOptions& options)
{
    DownloadGuard guard(link);
    if (guard.Refused()) {
        ShowError(DownloadRunningMessage);
        return DownloadOutcome::Refused;
    }
    if (!FileTest(fileName))
        return fileName.empty() ? DownloadOutcome::NoFile : DownloadOutcome::Error;
    SavedLinkSettings saved(link);
    link.SetBaudRate(Bootloader252.BaudRate);
    link.SetActive(true);

    DownloadScope scope(OnlyThisDeviceLabel, [&link, &saved] {
        saved.Restore();
        Sleep(RestartPause);
        link.SetActive(true);
    });
    ProgressWindow& window = scope.Window();
    BootloaderCommands commands(link, Bootloader252);
    const auto reopen = [&link] {
        link.SetActive(true);
        Sleep(ReopenPause);
    };
    if (const auto ended =
            UnansweredOutcome(WaitForBootloader(commands, window, reopen, options.WaitLimitMs)))
        return *ended;
    window.SetLabel("");
    ProcessMessages();

    return ShowingFailures([&] {
        const FirmwareImage image = FirmwareImage::Load(fileName);
        const std::optional<ImageTrailer> trailer = image.Trailer();
        window.SetLabel(CheckingFirmwareLabel);
        const BootloaderCommands::TypeVersion device = commands.ReadTypeVersion();
        // A file too short for a trailer names no type or version, so it matches nothing.
        if (!trailer || device.McuType != trailer->McuType || device.Version != trailer->Version) {
            ShowError(WrongFirmwareVersionMessage);
            return DownloadOutcome::Mismatch;
        }
        ShowWritingStage(window, WritingProgramLabel, false);
        if (!WritePages(commands, window, image, trailer->BaseAddress))
            return DownloadOutcome::Cancelled;
        FinishIgnoringFailure(commands);
        ShowInfo(DownloadFinishedMessage);
        return DownloadOutcome::Finished;
    });
}
