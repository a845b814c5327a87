#include "cli/next_step_table.h"

#include <algorithm>

namespace {
struct NextStepRow {
    std::string_view Code;
    TextKey Text;
};

// Connector and power only where the device itself was silent: any other advice would send the
// technician to the bench for a fault of the port, the server or the settings.
// clang-format off
constexpr NextStepRow Rows[] = {
    {"no-echo",            TextKey("cli.next-step.port-type")},
    {"server-unreachable", TextKey("cli.next-step.server")},
    {"server-closed",      TextKey("cli.next-step.server")},
    {"port-busy",          TextKey("cli.next-step.port-busy")},
    {"port-denied",        TextKey("cli.next-step.port-denied")},
    {"no-such-port",       TextKey("cli.next-step.port-name")},
    {"not-a-serial-port",  TextKey("cli.next-step.port-name")},
    {"bad-port-address",   TextKey("cli.next-step.port-name")},
    {"write-stalled",      TextKey("cli.next-step.adapter")},
    {"no-link",            TextKey("cli.next-step.silent-device")},
    {"link-error",         TextKey("cli.next-step.silent-device")},
};
// clang-format on
}  // namespace

std::optional<TextKey> NextStepOf(const OutcomeRow& outcome, std::string_view code)
{
    // The other outcomes name their cause themselves: a lost port, a mismatch, a silent bootloader.
    if (outcome.Outcome != DownloadOutcome::Error)
        return outcome.NextStep;
    const auto row = std::ranges::find(Rows, code, &NextStepRow::Code);
    return row == std::ranges::end(Rows) ? outcome.NextStep : std::optional<TextKey>(row->Text);
}
