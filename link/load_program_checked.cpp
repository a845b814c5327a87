/*
 * Downloads an image through the Bootloader252 variant, with the image's trailer checked on the
 * way. The link is switched to the bootloader's rate and opened, the wait for an answer follows,
 * and WriteTrailerCheckedImage does the rest. The clean-up handed to the scope gives the caller
 * back an open port with its former settings.
 */
#include "common/clock.h"
#include "link/bootloader_commands.h"
#include "link/download_steps.h"
#include "link/library_download_parts.h"
#include "link/library_downloads.h"
#include "link/rs_link.h"

namespace {
const char* const WrongFirmwareVersionMessage = "Неверная версия прошивки.";
const char* const CheckingFirmwareLabel = "Определение версии прошивки...";
// Pause between Identify rounds, after the port has been opened anew.
constexpr uint32_t ReopenPause = 3000;
// The device restarts into the new firmware after Finish; the port is opened again once it runs.
constexpr uint32_t RestartPause = 5000;

DownloadOutcome Download(TZr_RS& link, const std::string& fileName, const DownloadOptions& options)
{
    // Tested before the link is touched, so this return has nothing to restore.
    if (const auto ended = FailedFileTest(fileName, options))
        return *ended;
    // Must come before SetBaudRate, or the bootloader's rate would be saved as the caller's. It is
    // also declared before the scope, whose clean-up refers to it, and so outlives the scope.
    SavedLinkSettings saved(link);
    link.SetBaudRate(Bootloader252.BaudRate);
    link.SetActive(true);

    DownloadScope scope(OnlyThisDeviceLabel, [&link, &saved] {
        // The settings go back before the port is opened again, so that the restarted device is
        // met at the caller's rate.
        saved.Restore();
        Sleep(RestartPause);
        link.SetActive(true);
    });
    ProgressWindow& window = scope.Window();
    BootloaderCommands commands(link, Bootloader252);
    commands.Report = options.Report;
    const WaitResult wait =
        WaitForBootloader(commands, window, ReopenAndPause(link, ReopenPause), options.WaitLimitMs);
    if (const auto ended = UnansweredOutcome(wait))
        return *ended;

    return WriteTrailerCheckedImage(
        commands, window, fileName, options,
        {CheckingFirmwareLabel, WrongFirmwareVersionMessage, WritingProgramLabel});
}
}  // namespace

DownloadOutcome DownloadChecked(TZr_RS& link, const std::string& fileName, const DownloadOptions& options)
{
    return RunGuarded(link, [&] { return Download(link, fileName, options); });
}
