#include "cli/identify_command.h"

#include "cli/bootloader_query.h"
#include "cli/exit_codes.h"
#include "common/hex_text.h"
#include "common/text.h"
#include "link/bootloader_commands.h"
#include "link/downloads/download_steps.h"
#include "link/rs_link.h"
#include "link/typed_devices.h"

namespace {
// The answer in words; the report keeps it for the events.
std::string ReadIdentity(BootloaderCommands& commands)
{
    // The variant's kind of reply decides which one of the three reads is made.
    const IdentityReply kind = commands.Variant().Identity;
    if (kind == IdentityReply::TypeCode) {
        const uint16_t code = commands.ReadTypeCode();
        // High byte first: code 0x1234 passes 0x12, then 0x34.
        const std::string hex = ByteText(uint8_t(code >> 8)) + ByteText(uint8_t(code));
        const auto device = FindTypedDevice(code);
        if (!device)
            return Text("cli.identify.type-code-unknown", {{"code", code}, {"hex", hex}});
        return Text("cli.identify.type-code",
                    {{"code", code}, {"hex", hex}, {"page-size", device->PageSize}, {"max", device->MaxImageSize}});
    }
    if (kind == IdentityReply::DeviceHead) {
        std::string bytes;
        for (const uint8_t b : commands.ReadDeviceHead()) {
            // The blank goes before every byte but the first, so none trails.
            if (!bytes.empty())
                bytes += ' ';
            bytes += ByteText(b);
        }
        return Text("cli.identify.device-head", {{"bytes", bytes}});
    }
    const BootloaderCommands::TypeVersion read = commands.ReadTypeVersion();
    return Text("cli.identify.type-version", {{"type", read.McuType}, {"version", VersionText(read.Version)}});
}
}  // namespace

int RunIdentify(TZr_RS& link, const CliOptions& options, BoardContext& board, RunEvents& events, std::ostream& out)
{
    std::string identity;
    const QueryAnswer answer = QueryBootloader(link, options, board, 0, [&identity](BootloaderCommands& commands) {
        return ShowingFailures(commands.Session(), [&] {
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
