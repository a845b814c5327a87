/*
 * Maps port numbers to device paths through one table shared by the whole program, and converts
 * COM names to and from the form used to open them. An override set by number wins over the
 * system's default path.
 */
#include "platform/port_names.h"

#include "platform/ini_file.h"
#include "platform/serial_device.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

// An override has three states: nullopt falls back to the default, an empty string makes the
// number name nothing, and other text is the path.
struct PortTable {
    std::array<std::optional<std::string>, MaxPortNumber + 1> Overrides;  // indexed 1..32
    bool UseDefaults = true;
};

PortTable& Table()
{
    static PortTable table;
    return table;
}

bool ValidPort(int portNumber) { return portNumber >= 1 && portNumber <= MaxPortNumber; }

} // namespace

std::string PortDevicePath(int portNumber)
{
    if (!ValidPort(portNumber))
        return {};
    const PortTable& table = Table();
    if (const auto& path = table.Overrides[static_cast<size_t>(portNumber)])
        return *path;
    return table.UseDefaults ? DefaultPortDevicePath(portNumber) : std::string();
}

// The path is looked up once, here; later changes to the table do not reach an existing PortRef.
PortRef::PortRef(int portNumber) : Number(portNumber), Path(PortDevicePath(portNumber)) {}

// Windows opens ports above COM9 only by this form: "COM12" becomes "\\.\COM12". Names with
// anything but digits after COM pass unchanged.
std::string DeviceNamespaceName(const std::string& name)
{
    const bool com = name.size() > 3 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
                     (name[2] == 'M' || name[2] == 'm') &&
                     std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
    return com ? "\\\\.\\" + name : name;
}

std::string ShownPortPath(const std::string& path)
{
    for (const char* prefix : {"\\\\?\\", "\\\\.\\"})
        if (path.rfind(prefix, 0) == 0)
            return path.substr(4);
    // Both prefixes are four characters long, hence the fixed cut above.
    return path;
}

void LoadPortPaths(const TIniFile& ini)
{
    for (int n = 1; n <= MaxPortNumber; ++n) {
        const std::string path = ini.ReadString("Ports", "COM" + std::to_string(n), "");
        // An empty entry counts as absent, so the number keeps what it had.
        if (!path.empty())
            SetPortPath(n, path);
    }
}

// An empty path makes the number name nothing.
void SetPortPath(int portNumber, const std::string& path)
{
    if (ValidPort(portNumber))
        Table().Overrides[static_cast<size_t>(portNumber)] = path;
}

void ResetPortPaths(bool useDefaults)
{
    PortTable& table = Table();
    table.Overrides.fill(std::nullopt);
    table.UseDefaults = useDefaults;
}
