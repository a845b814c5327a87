/*
 * Runs one firmware download as a fixed sequence: open the link, set the bootloader's baud rate,
 * put up the progress window, wait for an answer, then write the image. A stage that fails returns
 * its own DownloadOutcome at once, so each later stage can rely on the earlier ones. The public
 * function adds only the RunGuarded wrapper.
 */
#include "app/core/download_command.h"

#include "link/bootloader_commands.h"
#include "link/download_steps.h"
#include "link/rs_link.h"

const char* const PowerCycleLabel = "Переподключите питание МК";
const char* const CheckingVersionLabel = "Определение версии МК...";
const char* const WritingFirmwareLabel = "Загрузка прошивки...";
const char* const TypeMismatchMessage = "Тип МК не совпадает с версией ПО.";

namespace {
// Pause between Identify rounds, after the port has been opened anew.
constexpr uint32_t ReopenPause = 300;

DownloadOutcome Download(TZr_RS& link, const std::string& fileName, const DownloadOptions& options)
{
    BootloaderCommands commands(link, Bootloader244);
    commands.Report = options.Report;
    link.SetActive(true);
    // Waiting for a bootloader behind a port that did not open would never end.
    if (ShowOpenProblem(link))
        return DownloadOutcome::Error;
    link.SetBaudRate(Bootloader244.BaudRate);

    // Built after the open check, so a port that did not open returns before this scope exists.
    DownloadScope scope(PowerCycleLabel, [&link] { link.SetActive(false); });
    ProgressWindow& window = scope.Window();
    const WaitResult wait =
        WaitForBootloader(commands, window, ReopenAndPause(link, ReopenPause), options.WaitLimitMs);
    // An empty result lets the run go on to writing.
    if (const auto ended = UnansweredOutcome(wait))
        return *ended;

    return WriteTrailerCheckedImage(commands, window, fileName, options,
                                    {CheckingVersionLabel, TypeMismatchMessage, WritingFirmwareLabel});
}
}  // namespace

DownloadOutcome DownloadFirmware(TZr_RS& link, const std::string& fileName, const DownloadOptions& options)
{
    return RunGuarded(link, [&] { return Download(link, fileName, options); });
}
