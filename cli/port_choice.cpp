/*
 * Settles which port number the tool uses and which device path stands behind it, then names that
 * port for people and checks that it opens. PreparePort has to run first, since it fills the path
 * table that PortTitle reads through PortDevicePath.
 */
#include "cli/port_choice.h"

#include "common/messages.h"
#include "common/text.h"
#include "link/port_problem_text.h"
#include "link/rs_link.h"
#include "platform/file_names.h"
#include "platform/ini_file.h"
#include "platform/port_names.h"
#include "platform/settings_folder.h"

#include <filesystem>

const char* const LoaderSettingsName = "armloader.ini";

namespace {
constexpr int DevicePortNumber = 1;
}

std::string LoaderSettingsPath()
{
    return SystemName(SystemPath(ProgramSettingsFolder()) / LoaderSettingsName);
}

int PreparePort(const CliOptions& options)
{
    if (options.Device) {
        // The reset comes before the path is set, so that the table ends up with this one.
        ResetPortPaths(false);
        SetPortPath(DevicePortNumber, *options.Device);
        return DevicePortNumber;
    }
    // Read only: the tool never creates or changes the loader's settings.
    const TIniFile ini(LoaderSettingsPath());
    // An unreadable file is reported but does not end the run: --port can still give the number.
    if (!ini.Readable())
        ShowError(Text(UnreadableSettingsFormat, {{"file", ShownFileName(ini.FileName())}}));
    ResetPortPaths(true);
    LoadPortPaths(ini);
    if (options.Port)
        return *options.Port;
    // The 0 for a missing entry is below the valid range, so PortUsable refuses it.
    return ini.ReadInteger("RS232", "Port", 0);
}

std::string PortName(const CliOptions& options, int port)
{
    return options.Device ? *options.Device : "COM" + std::to_string(port);
}

std::string PortTitle(const CliOptions& options, int port)
{
    return options.Device ? *options.Device : "COM" + std::to_string(port) + " (" + PortDevicePath(port) + ")";
}

bool PortUsable(TZr_RS& link, int port)
{
    // Checked before the probe, because the number also indexes PortProblems below.
    if (port < 1 || port > MaxPortNumber) {
        ShowError(Text("cli.port.not-set", {{"file", ShownFileName(LoaderSettingsPath())}}), "no-port-given");
        return false;
    }
    if (!link.ProbePort(port)) {
        ShowError(PortProblemText(port, link.PortProblems[port]), PortProblemCode(link.PortProblems[port].Kind));
        return false;
    }
    return true;
}
