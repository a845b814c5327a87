#include "cli/identify_command.h"

#include "cli/bootloader_query.h"
#include "cli/exit_codes.h"
#include "common/hex_text.h"
#include "link/bootloader_commands.h"
#include "link/downloads/download_steps.h"
#include "link/rs_link.h"
#include "link/typed_devices.h"

namespace {
// The answer in words; the report keeps it for the events.
std::string ReadIdentity(BootloaderCommands& commands)
{
    const IdentityReply kind = commands.Variant().Identity;
    if (kind == IdentityReply::TypeCode) {
        const uint16_t code = commands.ReadTypeCode();
        std::string text = "Код типа МК: " + std::to_string(code) + " (0x" + ByteText(uint8_t(code >> 8)) +
                           ByteText(uint8_t(code)) + ")";
        const auto device = FindTypedDevice(code);
        if (!device)
            return text + ": его нет в таблице типов, такое устройство не загружается.";
        return text + ": страница " + std::to_string(device->PageSize) + " байт, образ до " +
               std::to_string(device->MaxImageSize) + " байт.";
    }
    if (kind == IdentityReply::DeviceHead) {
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
    std::string identity;
    const QueryAnswer answer = QueryBootloader(link, options, board, 0, [&identity](BootloaderCommands& commands) {
        return ShowingFailures([&] {
            identity = ReadIdentity(commands);
            return DownloadOutcome::Finished;
        });
    });
    RunResult result = ResultOf(answer);
    if (answer.Outcome == DownloadOutcome::Finished) {
        out << identity << std::endl;
        result.Outcome = "identified";
        result.Code = result.Outcome;
        result.ExitCode = ExitFinished;
        result.Message = identity;
    }
    events.Result(result);
    return result.ExitCode;
}
