#include "app/core/download_command.h"

#include "common/clock.h"
#include "common/messages.h"
#include "common/pump.h"
#include "link/bootloader_commands.h"
#include "link/download_steps.h"
#include "link/firmware_image.h"
#include "link/rs_link.h"

const char* const PowerCycleLabel = "Переподключите питание МК";
const char* const CheckingVersionLabel = "Определение версии МК...";
const char* const WritingFirmwareLabel = "Загрузка прошивки...";
const char* const TypeMismatchMessage = "Тип МК не совпадает с версией ПО.";

namespace {
// Pause between Identify rounds, after the port has been opened anew.
constexpr uint32_t ReopenPause = 300;
}  // namespace

DownloadOutcome DownloadFirmware(TZr_RS& link, const std::string& fileName, const DownloadOptions& options)
{
    DownloadGuard guard(link);
    if (guard.Refused()) {
        ShowError(DownloadRunningMessage);
        return DownloadOutcome::Refused;
    }
    BootloaderCommands commands(link, Bootloader244);
    link.SetActive(true);
    link.SetBaudRate(Bootloader244.BaudRate);

    DownloadScope scope(PowerCycleLabel, [&link] { link.SetActive(false); });
    ProgressWindow& window = scope.Window();
    const auto reopen = [&link] {
        link.SetActive(true);
        Sleep(ReopenPause);
    };
    const WaitResult wait = WaitForBootloader(commands, window, reopen, options.WaitLimitMs);
    if (const auto ended = UnansweredOutcome(wait))
        return *ended;
    window.SetLabel("");
    ProcessMessages();

    return ShowingFailures([&] {
        const FirmwareImage image = FirmwareImage::Load(fileName);
        const std::optional<ImageTrailer> trailer = image.Trailer();
        window.SetLabel(CheckingVersionLabel);
        const BootloaderCommands::TypeVersion device = commands.ReadTypeVersion();
        // A file too short for a trailer names no type or version, so it matches nothing.
        if (!trailer || device.McuType != trailer->McuType || device.Version != trailer->Version) {
            ShowError(TypeMismatchMessage);
            return DownloadOutcome::Mismatch;
        }
        ShowWritingStage(window, WritingFirmwareLabel, false);
        if (!WritePages(commands, window, image, trailer->BaseAddress))
            return DownloadOutcome::Cancelled;
        FinishIgnoringFailure(commands);
        ShowInfo(DownloadFinishedMessage);
        return DownloadOutcome::Finished;
    });
}
