#include "cli/identify_command.h"

#include "cli/cli_request.h"
#include "cli/exit_codes.h"
#include "cli/hex_text.h"
#include "cli/last_message.h"
#include "cli/outcome_table.h"
#include "common/messages.h"
#include "link/bootloader_commands.h"
#include "link/downloads/download_request.h"
#include "link/downloads/download_steps.h"
#include "link/rs_link.h"
#include "link/typed_devices.h"

#include <chrono>

namespace {
// The answer in words; the report keeps it for the events.
std::string ReadIdentity(BootloaderCommands& commands)
{
    const uint8_t variant = commands.Variant().Address;
    if (variant == Bootloader240.Address) {
        const uint16_t code = commands.ReadTypeCode();
        std::string text = "Код типа МК: " + std::to_string(code) + " (0x" + ByteText(uint8_t(code >> 8)) +
                           ByteText(uint8_t(code)) + ")";
        const auto device = FindTypedDevice(code);
        if (!device)
            return text + ": его нет в таблице типов, такое устройство не загружается.";
        return text + ": страница " + std::to_string(device->PageSize) + " байт, образ до " +
               std::to_string(device->MaxImageSize) + " байт.";
    }
    if (variant == Bootloader241.Address) {
        std::string text = "Первые 6 байт программы устройства:";
        for (const uint8_t b : commands.ReadDeviceHead()) {
            text += ' ';
            text += ByteText(b);
        }
        return text + ".";
    }
    const BootloaderCommands::TypeVersion read = commands.ReadTypeVersion();
    return "Тип МК: " + std::to_string(read.McuType) + ", версия " + VersionText(read.Version) + ".";
}
}  // namespace

int RunIdentify(TZr_RS& link, const CliOptions& options, BoardContext& board, RunEvents& events, std::ostream& out)
{
    DownloadReport report;
    board = {options.Variant, 0, &report, false};
    DownloadRequest request = RequestOf(options);
    request.Options.Report = &report;
    if (options.WaitSeconds)
        request.Options.WaitLimitMs = *options.WaitSeconds * 1000;
    LastMessage last(CurrentMessageBackend());
    ScopedMessageBackend relay(last);
    const auto start = std::chrono::steady_clock::now();
    std::string identity;
    const DownloadOutcome outcome = AwaitBootloader(link, request, [&identity](BootloaderCommands& commands) {
        return ShowingFailures([&] {
            identity = ReadIdentity(commands);
            return DownloadOutcome::Finished;
        });
    });
    board.Report = nullptr;
    // A bootloader heard only late has been told as such.
    if (outcome == DownloadOutcome::NoAnswer && !link.LateReplyMs)
        ShowError("Загрузчик не ответил за " + std::to_string(*options.WaitSeconds) + " с.");
    RunResult result;
    if (outcome == DownloadOutcome::Finished) {
        out << identity << std::endl;
        result.Outcome = "identified";
        result.ExitCode = ExitFinished;
        result.Message = identity;
    } else {
        result.Outcome = OutcomeRowOf(outcome).LogWord;
        result.ExitCode = OutcomeRowOf(outcome).ExitCode;
        result.Message = last.Text;
    }
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.McuType = report.DeviceType;
    result.Version = report.DeviceVersion;
    events.Result(result);
    return result.ExitCode;
}
