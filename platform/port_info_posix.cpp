/*
 * Finds out what is behind a device path from its node and the device tree, without opening the
 * device. stat gives the device number, TreeEntry turns the number into a tree folder, and the
 * files around that folder give the driver, the USB identity and the latency timer. DescribePort
 * returns what it has gathered so far when a lookup leads nowhere, while ProblemBeforeOpen turns
 * similar lookups into a reason not to open. Both settle network URLs first, so those never reach
 * stat.
 */
#include "platform/port_info.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Pseudo-terminal slaves: Unix 98 ptys use majors 136..143.
constexpr unsigned PtyMajorFirst = 136;
constexpr unsigned PtyMajorLast = 143;
// Sysfs attributes are one short line; a fake or broken tree must not make us read much.
constexpr std::streamsize MaxAttribute = 256;

// Gives the first line without trailing blanks; a missing or unreadable file gives an empty
// string, the same as an empty one.
std::string ReadAttribute(const fs::path& file)
{
    std::ifstream in(file);
    std::string text(MaxAttribute, '\0');
    // A file shorter than the buffer puts the stream in a failed state, so the length is taken
    // from gcount: "0403\n" counts 5 bytes and ends up as "0403".
    in.read(text.data(), MaxAttribute);
    text.resize(static_cast<size_t>(in.gcount()));
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The text carries no "0x": "0403" gives 0x0403, which is 1027. Empty text, or a number too large
// for 16 bits, leaves 0.
uint16_t ReadHex(const fs::path& file)
{
    const std::string text = ReadAttribute(file);
    uint16_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

// canonical follows every link and fails unless the target exists, so a value here also means that
// the file or folder is there.
std::optional<fs::path> Resolve(const fs::path& link)
{
    std::error_code ec;
    fs::path target = fs::canonical(link, ec);
    if (ec)
        return std::nullopt;
    return target;
}

// stat follows links, so a stable name counts as the device it points to. The caller may use st
// only when this returns true.
bool CharDevice(const std::string& path, struct stat& st)
{
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The device's folder in the device tree, found by its device number.
std::optional<fs::path> TreeEntry(const struct stat& st)
{
    // Device number 188:0 is looked up as dev/char/188:0, a link whose target ends in tty/ttyUSB0;
    // IsTty and KernelName rely on those last two parts.
    const std::string number = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    return Resolve(fs::path(CurrentSystemPortRoots().DeviceTree) / "dev" / "char" / number);
}

// Class devices sit in a folder named after their class.
bool IsTty(const fs::path& entry) { return entry.parent_path().filename() == "tty"; }

bool IsConsole(const fs::path& entry)
{
    const std::string name = entry.filename().string();
    if (name == "console")
        return true;
    // The file lists the active consoles separated by blanks, as in "tty0 ttyS0". Whole words are
    // compared, so ttyS1 does not match ttyS10.
    std::istringstream active(
        ReadAttribute(fs::path(CurrentSystemPortRoots().DeviceTree) / "class" / "tty" / "console" / "active"));
    std::string word;
    while (active >> word)
        if (word == name)
            return true;
    return false;
}

// A tty with no device behind it is virtual; a serial-core port of type 0 is a slot the kernel
// reserved without finding a UART there.
bool HasNoHardware(const fs::path& entry)
{
    std::error_code ec;
    if (!fs::exists(entry / "device", ec))
        return true;
    return fs::exists(entry / "type", ec) && ReadAttribute(entry / "type") == "0";
}

void ReadUsbIdentity(const fs::path& device, PortInfo& info)
{
    const fs::path top(CurrentSystemPortRoots().DeviceTree);
    // The tty hangs below a USB interface, while the identity files lie in the folder of the USB
    // device further up, so the walk climbs to the nearest folder with idVendor. It ends at the
    // tree's root, leaving Usb false for a port that is not on USB.
    for (fs::path at = device; at.has_relative_path() && at != top && at != at.parent_path(); at = at.parent_path()) {
        std::error_code ec;
        if (!fs::exists(at / "idVendor", ec))
            continue;
        info.Usb = true;
        info.VendorId = ReadHex(at / "idVendor");
        info.ProductId = ReadHex(at / "idProduct");
        info.Manufacturer = ReadAttribute(at / "manufacturer");
        info.Product = ReadAttribute(at / "product");
        info.SerialNumber = ReadAttribute(at / "serial");
        return;
    }
}

std::vector<std::string> StableNamesOf(const struct stat& device)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code given, a folder that does not exist yields no entries instead of
    // throwing; it is absent when no such device is plugged in.
    for (const fs::directory_entry& link : fs::directory_iterator(CurrentSystemPortRoots().StableNames, ec)) {
        struct stat st {};
        const std::string path = link.path().string();
        if (CharDevice(path, st) && st.st_rdev == device.st_rdev)
            names.push_back(path);
    }
    // Directory order is unspecified; sorting gives the same list each time.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

PortInfo DescribePort(const std::string& path)
{
    if (auto network = NetworkPortInfo(path))
        return *network;
    PortInfo info;
    struct stat st {};
    if (!CharDevice(path, st))
        return info;
    info.Present = true;
    info.PseudoTerminal = major(st.st_rdev) >= PtyMajorFirst && major(st.st_rdev) <= PtyMajorLast;
    info.StableNames = StableNamesOf(st);
    const auto entry = TreeEntry(st);
    if (!entry)
        return info;
    info.KernelName = entry->filename().string();
    const auto device = Resolve(*entry / "device");
    if (!device)
        return info;
    ReadUsbIdentity(*device, info);
    if (const auto driver = Resolve(*device / "driver"))
        info.Driver = driver->filename().string();
    std::error_code ec;
    if (fs::exists(*device / "latency_timer", ec)) {
        const std::string text = ReadAttribute(*device / "latency_timer");
        int ms = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), ms).ec == std::errc())
            info.LatencyTimerMs = ms;
        // The path goes through the class folder by the port's name, not through the resolved
        // device folder. It is set even when the timer's text is no number and LatencyTimerMs
        // stays empty.
        info.LatencyTimerFile = (fs::path(CurrentSystemPortRoots().DeviceTree) / "class" / "tty" / info.KernelName /
                                 "device" / "latency_timer")
                                    .string();
    }
    return info;
}

std::string DeviceGroup(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {};
    // The entry belongs to the C library and may be overwritten by the next lookup, so its name is
    // copied out at once.
    if (const group* owner = getgrgid(st.st_gid))
        return owner->gr_name;
    return std::to_string(st.st_gid);
}

PortProblem AccessProblem(const std::string& path)
{
    // The order matters: errno is meaningful only after access has failed. Failures other than
    // EACCES, such as a missing node, are not reported here.
    if (IsNetworkPortName(path) || access(path.c_str(), R_OK | W_OK) == 0 || errno != EACCES)
        return {};
    return {PortProblemKind::PermissionDenied, DeviceGroup(path)};
}

PortProblem ProblemBeforeOpen(const std::string& path)
{
    if (auto network = NetworkPortProblem(path))
        return *network;
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return {errno == EACCES ? PortProblemKind::PermissionDenied : PortProblemKind::NoDevice};
    if (!S_ISCHR(st.st_mode))
        return {PortProblemKind::NotSerial};
    const auto entry = TreeEntry(st);
    // Devices the tree does not list (pseudo-terminals) are tried as they are.
    if (!entry)
        return {};
    if (!IsTty(*entry))
        return {PortProblemKind::NotSerial};
    // Asked before HasNoHardware, because a virtual console has no device folder and would
    // otherwise be reported as missing hardware.
    if (IsConsole(*entry))
        return {PortProblemKind::Console};
    if (HasNoHardware(*entry))
        return {PortProblemKind::NoHardware};
    return {};
}
