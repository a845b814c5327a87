/*
 * Describes a COM port from the system's device lists, without opening it. DescribePort first asks
 * whether the name exists, then searches the present devices of the ports class for the one whose
 * registry key carries that name, and copies its properties. A port that exists but is not in that
 * class keeps Present and little else. ProblemBeforeOpen can rule out only bad URLs and an empty
 * path.
 */
#include "platform/port_info.h"

#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

#include <charconv>
#include <string_view>

namespace {

// "\\?\COM3" -> "COM3".
std::string PortName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

// A property that is missing or longer than 511 bytes gives an empty string. Of a list of strings,
// such as the hardware IDs, only the first is returned, since the text ends at the first zero.
std::string Property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property)
{
    char text[512] = {};
    if (!SetupDiGetDeviceRegistryPropertyA(set, &device, property, nullptr, reinterpret_cast<BYTE*>(text),
                                           sizeof text - 1, nullptr))
        return {};
    return text;
}

std::string RegistryPortName(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    // This call reports failure as INVALID_HANDLE_VALUE, not as a null key.
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    char name[64] = {};
    // Registry text may be stored without its final zero; the byte held back from the zeroed
    // buffer supplies it.
    DWORD size = sizeof name - 1;
    DWORD type = 0;
    const bool read = RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_SZ;
    RegCloseKey(key);
    return read ? name : "";
}

// "USB\VID_0403&PID_6001&REV_0600" -> 0403, 6001.
void ReadUsbIds(const std::string& hardwareId, PortInfo& info)
{
    const auto number = [&](std::string_view tag, uint16_t& value) {
        const auto at = hardwareId.find(tag);
        // Four characters must follow the tag, or from_chars would read past the end of the
        // string.
        if (at == std::string::npos || hardwareId.size() < at + tag.size() + 4)
            return false;
        const char* first = hardwareId.data() + at + tag.size();
        return std::from_chars(first, first + 4, value, 16).ec == std::errc();
    };
    // Evaluation stops at the first part that fails, so an ID that does not begin with "USB"
    // leaves both numbers at 0.
    info.Usb = hardwareId.rfind("USB", 0) == 0 && number("VID_", info.VendorId) && number("PID_", info.ProductId);
}

} // namespace

PortInfo DescribePort(const std::string& path)
{
    if (auto network = NetworkPortInfo(path))
        return *network;
    PortInfo info;
    info.SettingsInDeviceManager = true;
    const std::string name = PortName(path);
    char target[1024];
    info.Present = !name.empty() && QueryDosDeviceA(name.c_str(), target, sizeof target) != 0;
    if (!info.Present)
        return info;
    HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return info;
    SP_DEVINFO_DATA device{};
    // The enumeration fails unless the structure's size is filled in beforehand.
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        // Port names are compared without regard to case, so "com3" finds COM3.
        if (_stricmp(RegistryPortName(set, device).c_str(), name.c_str()) != 0)
            continue;
        info.KernelName = name;
        info.Description = Property(set, device, SPDRP_FRIENDLYNAME);
        info.Manufacturer = Property(set, device, SPDRP_MFG);
        info.Driver = Property(set, device, SPDRP_SERVICE);
        ReadUsbIds(Property(set, device, SPDRP_HARDWAREID), info);
        // Leaves the loop instead of returning, so that the device list is still released below.
        break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return info;
}

// Windows tells nothing more without opening the port: the open says what is wrong.
// A COM port has no rights of its own: every user may open it.
PortProblem AccessProblem(const std::string&) { return {}; }

std::string DeviceGroup(const std::string&) { return {}; }

PortProblem ProblemBeforeOpen(const std::string& path)
{
    if (auto network = NetworkPortProblem(path))
        return *network;
    return path.empty() ? PortProblem{PortProblemKind::NoDevice} : PortProblem{};
}
