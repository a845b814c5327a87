#include "cli/identify_command.h"

#include "cli/exit_codes.h"
#include "cli/hex_text.h"
#include "common/link_error.h"
#include "common/messages.h"
#include "link/bootloader_commands.h"
#include "link/downloads/download_opening.h"
#include "link/downloads/download_steps.h"
#include "link/downloads/variant_downloads.h"
#include "link/rs_link.h"
#include "link/typed_devices.h"

#include <algorithm>
#include <chrono>

namespace {
// How each download waits: its waiting text and the pause after which it opens the port anew
// between unanswered rounds (none: the rounds follow each other).
struct WaitStyle {
    uint8_t Variant;
    uint32_t ReopenPauseMs;
};
constexpr WaitStyle WaitStyles[] = {{244, 300}, {240, 0}, {241, 0}, {252, 3000}};

std::string WaitLabel(const TZr_RS& link, uint8_t variant)
{
    if (variant == Bootloader244.Address)
        return PowerCycleLabel;
    if (variant == Bootloader252.Address)
        return OnlyThisDeviceLabel;
    return PowerOnLabel(link);
}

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

struct Asked {
    WaitResult Wait = WaitResult::Answered;
    bool Failed = false;
    std::string Message;
};

Asked Ask(TZr_RS& link, const CliOptions& options, DownloadReport& report)
{
    const BootloaderVariant& variant = *std::ranges::find(Bootloaders, options.Variant, &BootloaderVariant::Address);
    const uint32_t pause = std::ranges::find(WaitStyles, options.Variant, &WaitStyle::Variant)->ReopenPauseMs;
    const std::optional<uint32_t> rate =
        variant.BaudRate ? std::optional(variant.BaudRate) : TypedBaudRate(options.ClockHz.value_or(0));
    link.SetActive(true);
    if (ShowOpenProblem(link))
        return {WaitResult::Answered, true, ""};
    if (rate)
        link.SetBaudRate(*rate);
    if (!rate || link.BaudRate != *rate) {
        ShowError(RateRefusedMessage);
        link.SetActive(false);
        return {WaitResult::Answered, true, RateRefusedMessage};
    }
    DownloadScope scope(WaitLabel(link, options.Variant), [&link] { link.SetActive(false); });
    BootloaderCommands commands(link, variant);
    commands.Report = &report;
    const std::optional<uint32_t> limit =
        options.WaitSeconds ? std::optional(*options.WaitSeconds * 1000) : std::nullopt;
    const WaitResult wait =
        WaitForBootloader(commands, scope.Window(), pause ? ReopenAndPause(link, pause) : nullptr, limit);
    if (wait != WaitResult::Answered)
        return {wait, false, ""};
    try {
        return {wait, false, ReadIdentity(commands)};
    } catch (const LinkError& e) {
        ShowError(e.what());
        return {wait, true, e.what()};
    }
}
}  // namespace

int RunIdentify(TZr_RS& link, const CliOptions& options, BoardContext& board, RunEvents& events, std::ostream& out)
{
    DownloadReport report;
    board = {options.Variant, 0, &report, false};
    const auto start = std::chrono::steady_clock::now();
    const Asked asked = Ask(link, options, report);
    board.Report = nullptr;
    RunResult result;
    result.Message = asked.Message;
    if (asked.Failed) {
        result.Outcome = "failed";
        result.ExitCode = ExitFailed;
    } else if (asked.Wait == WaitResult::TimedOut) {
        result.Message = "Загрузчик не ответил за " + std::to_string(*options.WaitSeconds) + " с.";
        ShowError(result.Message);
        result.Outcome = "no-answer";
        result.ExitCode = ExitNoAnswer;
    } else if (asked.Wait == WaitResult::Cancelled) {
        result.Outcome = "cancelled";
        result.ExitCode = ExitCancelled;
    } else {
        out << asked.Message << std::endl;
        result.Outcome = "identified";
        result.ExitCode = ExitFinished;
    }
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.McuType = report.DeviceType;
    result.Version = report.DeviceVersion;
    events.Result(result);
    return result.ExitCode;
}
