#include "link/port_problem_text.h"
#include "link/port_title.h"

#include "common/printable_text.h"
#include "common/text.h"
#include "platform/port_names.h"

namespace {
// "minicom (pid 4242)"
std::string HolderText(const PortHolder& holder)
{
    // A holder without a name still shows its process: "? (pid 4242)".
    return (holder.Name.empty() ? "?" : PrintableText(holder.Name)) + " (pid " + std::to_string(holder.Pid) + ")";
}
} // namespace

std::string PortProblemReason(const PortProblem& problem)
{
    switch (problem.Kind) {
    case PortProblemKind::None: break;
    case PortProblemKind::NoDevice: return Text("link.port-problem.no-device");
    case PortProblemKind::NotSerial: return Text("link.port-problem.not-serial");
    case PortProblemKind::NoHardware: return Text("link.port-problem.no-hardware");
    case PortProblemKind::Console: return Text("link.port-problem.console");
    case PortProblemKind::PermissionDenied:
        if (problem.Group.empty())
            return Text("link.port-problem.permission");
        return Text("link.port-problem.permission-group", {{"group", problem.Group}});
    case PortProblemKind::Held:
        // A network server that turns a second client away says so in its own words.
        if (!problem.SystemText.empty())
            return Text("link.port-problem.server-closed", {{"reason", PrintableText(problem.SystemText)}});
        if (problem.Holder.Pid == 0)
            return Text("link.port-problem.held");
        return Text("link.port-problem.held-by", {{"holder", HolderText(problem.Holder)}});
    case PortProblemKind::ExclusiveFlagLeft:
        if (problem.Holder.Pid != 0)
            return Text("link.port-problem.exclusive-flag-holder", {{"holder", HolderText(problem.Holder)}});
        if (!problem.Owner.empty())
            return Text("link.port-problem.exclusive-flag-owner", {{"owner", PrintableText(problem.Owner)}});
        return Text("link.port-problem.exclusive-flag");
    case PortProblemKind::BadAddress: return Text("link.port-problem.bad-address");
    case PortProblemKind::UnknownScheme:
        return Text("link.port-problem.unknown-scheme", {{"scheme", PrintableText(problem.SystemText)}});
    case PortProblemKind::Unreachable:
        return Text("link.port-problem.unreachable", {{"reason", PrintableText(problem.SystemText)}});
    case PortProblemKind::ServerClosed: return Text("link.port-problem.server-closed-at-once");
    case PortProblemKind::Failed: return Text("link.port-problem.failed", {{"reason", problem.SystemText}});
    }
    return {};
}

std::string PortProblemText(const PortRef& port, const PortProblem& problem)
{
    if (port.Path.empty())
        return Text("link.port-problem.unassigned", {{"port", PortLabel(port)}});
    if (port.Number == 0)
        return Text("link.port-problem.of-named-port", {{"port", port.Path}, {"reason", PortProblemReason(problem)}});
    return Text("link.port-problem.of-port",
                {{"port", PortLabel(port)}, {"path", port.Path}, {"reason", PortProblemReason(problem)}});
}

namespace {
std::string SettingText(PortNote::Setting setting, uint32_t value)
{
    // Indexed by the setting's value as it stands, so the order of the entries matters: 1 is no
    // parity and 5 is space. Entry 0 doubles as the text for values out of range.
    constexpr TextKey parities[] = {TextKey("link.port-setting.unknown"), TextKey("link.parity.none"),
                                    TextKey("link.parity.odd"),           TextKey("link.parity.even"),
                                    TextKey("link.parity.mark"),          TextKey("link.parity.space")};
    // Two stop bits come before one and a half: value 2 means two, and 3 means one and a half.
    constexpr TextKey stops[] = {TextKey("link.port-setting.unknown"), TextKey("link.stop-bits.one"),
                                 TextKey("link.stop-bits.two"), TextKey("link.stop-bits.one-and-half")};
    switch (setting) {
    case PortNote::Setting::DataSize: return Text("link.port-setting.data-bits", {{"value", value}});
    case PortNote::Setting::Parity:
        // The bound must match the table's length. A value of 7 falls back to entry 0 and reads as
        // unknown instead of running past the end.
        return Text("link.port-setting.parity", {{"value", Text(parities[value < 6 ? value : 0])}});
    case PortNote::Setting::StopBits:
        return Text("link.port-setting.stop-bits", {{"value", Text(stops[value < 4 ? value : 0])}});
    }
    return {};
}
} // namespace

std::string PortNoteText(const std::string& url, const PortNote& note)
{
    const std::string port = PrintableText(url);
    switch (note.What) {
    // A trace note has no sentence of its own and gives the empty string.
    case PortNote::Kind::Trace: break;
    case PortNote::Kind::SettingsOfServer:
        return Text("link.port-note.raw-socket", {{"port", port}});
    case PortNote::Kind::ComPortRefused:
        return Text("link.port-note.com-port-refused", {{"port", port}});
    case PortNote::Kind::SettingKept:
        // Both values are worded by the same setting: for parity, asked 3 and answered 1 read as
        // even and none.
        return Text("link.port-note.setting-kept", {{"port", port},
                                                   {"asked", SettingText(note.Which, note.Asked)},
                                                   {"answered", SettingText(note.Which, note.Answered)}});
    }
    return {};
}
