/*
 * Builds the list of ports to use from the command line or the settings file, detects two that
 * reach one device, and puts a link on a port. PreparePorts has to run first, as it loads the port
 * paths before it builds any PortRef. PortUsable then probes a port and reports why it fails,
 * while UsePort only fills in the link's settings and opens nothing itself.
 */
#include "cli/port_choice.h"

#include "common/text.h"
#include "link/port_problem_text.h"
#include "link/port_title.h"
#include "link/rs_link.h"
#include "platform/file_identity.h"
#include "platform/file_names.h"
#include "platform/ini_file.h"
#include "platform/port_names.h"
#include "platform/port_url.h"
#include "platform/settings_folder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

const char* const LoaderSettingsName = "armloader.ini";

std::string LoaderSettingsPath()
{
    return SystemName(SystemPath(ProgramSettingsFolder()) / LoaderSettingsName);
}

std::vector<PortRef> PreparePorts(const CliOptions& options)
{
    // Read only: the tool never creates or changes the loader's settings.
    const TIniFile ini(LoaderSettingsPath());
    // The message does not stop the run: the ports are still built below.
    if (!ini.Readable())
        ShowError(Text(UnreadableSettingsFormat, {{"file", ShownFileName(ini.FileName())}}));
    ResetPortPaths(true);
    LoadPortPaths(ini);
    std::vector<PortRef> ports;
    for (const PortChoice& choice : options.Ports)
        ports.push_back(choice.Number ? PortRef(choice.Number) : PortRef(choice.Given));
    // Without a Port entry the number is 0, which PortUsable refuses as not set if there is no
    // path either.
    if (ports.empty())
        ports.push_back(PortRef(static_cast<int>(ini.ReadInteger("RS232", "Port", 0))));
    return ports;
}

namespace {
// What the port's device is, whatever name reaches it: its file, or the server it connects to.
std::string DeviceKey(const PortRef& port)
{
    // The prefixes "net", "file" and "path" keep the three kinds of key from matching one another.
    // Host names are lowered first, so two spellings that differ only in case are one server.
    if (const auto address = ParseNetworkPortName(port.Path)) {
        std::string host = address->Host;
        std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
        return "net " + host + ":" + std::to_string(address->Port);
    }
    // Two names of one file share volume and index, which a comparison of the names would miss.
    if (const auto identity = IdentityOf(port.Path))
        return "file " + std::to_string(identity->Volume) + ":" + std::to_string(identity->Index);
    // With no identity to go by, names are compared in absolute, normalized form, so "a/../b"
    // equals "b". The error_code form does not throw for a failed lookup; the path then counts as
    // given.
    std::error_code error;
    const auto absolute = std::filesystem::absolute(SystemPath(port.Path), error);
    return "path " + (error ? port.Path : SystemName(absolute.lexically_normal()));
}
}  // namespace

std::optional<std::string> SamePortTwice(const std::vector<PortRef>& ports)
{
    // Each pair is compared once and the first match in the given order is told. A port without a
    // path names no device to compare.
    for (std::size_t i = 0; i < ports.size(); ++i)
        for (std::size_t j = i + 1; j < ports.size(); ++j)
            if (!ports[i].Path.empty() && DeviceKey(ports[i]) == DeviceKey(ports[j]))
                return Text("cli.usage.same-port-twice", {{"first", PortTitle(ports[i])}, {"second", PortTitle(ports[j])}});
    return std::nullopt;
}

bool PortUsable(TZr_RS& link, const PortRef& port)
{
    if (port.Number == 0 && port.Path.empty()) {
        link.Session.ShowError(Text("cli.port.not-set", {{"file", ShownFileName(LoaderSettingsPath())}}),
                               "no-port-given");
        return false;
    }
    PortProblem problem;
    if (!link.Probe(port, problem)) {
        link.Session.ShowError(PortProblemText(port, problem), PortProblemCode(problem.Kind));
        return false;
    }
    return true;
}

void UsePort(TZr_RS& link, const PortRef& port, const CliOptions& options)
{
    constexpr uint16_t ReplyTimeoutMs = 100;
    link.PortNumber = port.Number;
    // Set for numbered ports too, so that a name left from an earlier call cannot stay beside the
    // new number.
    link.NamedPort = port.Number ? std::string() : port.Path;
    link.SetPortType(options.PortType);
    link.ReplyTimeout = ReplyTimeoutMs;
}
