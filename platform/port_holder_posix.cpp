/*
 * Finds which other processes use a port by reading /proc. PortLockHolder matches the file's
 * device and inode against the kernel's lock table, while PortOpeners and PtyMasterHolders walk
 * the descriptors of other processes through ForOtherDescriptors. The port itself is only examined
 * with stat, never opened. Processes whose descriptors this user may not list are passed over
 * silently, so an empty result does not prove the port is free.
 */
#include "platform/port_holder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Gives an empty name if the process has ended or its entry cannot be read.
std::string ProcessName(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The whole text must be a number: "12a", "self" and an empty string all fail. This is also what
// picks the process directories out of /proc.
template <typename T>
bool ParseNumber(std::string_view text, T& value, int base = 10)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

// "fe:00:12435457": the file system's device in hex, then the inode.
bool SameFile(std::string_view id, const struct stat& st)
{
    const auto first = id.find(':');
    const auto second = id.find(':', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos)
        return false;
    // "fe:00:12435457" reads as major 254, minor 0, inode 12435457. The inode alone would not do,
    // since it is unique only within one file system.
    unsigned devMajor = 0, devMinor = 0;
    unsigned long long inode = 0;
    return ParseNumber(id.substr(0, first), devMajor, 16) &&
           ParseNumber(id.substr(first + 1, second - first - 1), devMinor, 16) &&
           ParseNumber(id.substr(second + 1), inode) && devMajor == major(st.st_dev) &&
           devMinor == minor(st.st_dev) && inode == st.st_ino;
}

} // namespace

std::optional<PortHolder> PortLockHolder(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "3: FLOCK  ADVISORY  WRITE 8330 fe:00:12435457 0 EOF"; waiters carry "->" and hold nothing.
        std::istringstream fields(line);
        std::string number, type, mode, access, id;
        int pid = 0;
        // A waiter's line has "->" where the type is expected, so the type test skips it along
        // with locks of other kinds.
        if (!(fields >> number >> type) || type != "FLOCK" || !(fields >> mode >> access >> pid >> id))
            continue;
        if (pid != getpid() && SameFile(id, st))
            return PortHolder{pid, ProcessName(pid)};
    }
    return std::nullopt;
}

namespace {

// Calls visit(pid, descriptor number, what it refers to) for each descriptor of every other process
// whose descriptors this user may see, until visit returns true for a process.
template <typename Visit>
void ForOtherDescriptors(Visit visit)
{
    std::error_code ec;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", ec)) {
        int pid = 0;
        if (!ParseNumber(process.path().filename().string(), pid) || pid == getpid())
            continue;
        // With an error code, a "fd" directory that may not be read, or whose process has just
        // ended, gives an empty loop instead of an exception.
        std::error_code fdError;
        for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            struct stat st {};
            int number = -1;
            // stat follows the descriptor's link, so st describes the open file itself.
            if (stat(fd.path().c_str(), &st) == 0 && ParseNumber(fd.path().filename().string(), number) &&
                visit(pid, number, st))
                break;
        }
    }
}

// Compares the device number rather than the path or inode, so a port opened under another name
// still matches.
bool SameDevice(const struct stat& st, dev_t device) { return S_ISCHR(st.st_mode) && st.st_rdev == device; }

// Unix 98 pseudo-terminals: the masters are opened through /dev/ptmx (5:2), the slaves are majors
// 136..143, 256 to a major.
constexpr unsigned PtmxMajor = 5, PtmxMinor = 2, FirstSlaveMajor = 136, SlaveMajors = 8;

std::optional<unsigned> PtyIndex(dev_t device)
{
    const unsigned devMajor = major(device);
    if (devMajor < FirstSlaveMajor || devMajor >= FirstSlaveMajor + SlaveMajors)
        return std::nullopt;
    // Major 137, minor 3 gives 1 * 256 + 3 = 259, the number in /dev/pts/259.
    return (devMajor - FirstSlaveMajor) * 256 + minor(device);
}

// The pty index behind a master descriptor, from its "tty-index:" line.
std::optional<unsigned> MasterIndex(int pid, int descriptor)
{
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(descriptor));
    std::string key;
    unsigned index = 0;
    // Reads word by word, so the other fields and their values are passed over whatever their
    // order.
    while (info >> key)
        if (key == "tty-index:" && info >> index)
            return index;
    return std::nullopt;
}

} // namespace

std::vector<PortHolder> PortOpeners(const std::string& path)
{
    std::vector<PortHolder> openers;
    struct stat device {};
    if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode))
        return openers;
    ForOtherDescriptors([&](int pid, int, const struct stat& st) {
        if (!SameDevice(st, device.st_rdev))
            return false;
        openers.push_back({pid, ProcessName(pid)});
        return true;
    });
    return openers;
}

std::vector<PortHolder> PtyMasterHolders(const std::string& path)
{
    std::vector<PortHolder> holders;
    struct stat device {};
    if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode))
        return holders;
    const std::optional<unsigned> index = PtyIndex(device.st_rdev);
    if (!index)
        return holders;
    ForOtherDescriptors([&](int pid, int descriptor, const struct stat& st) {
        // Masters opened through /dev/ptmx share one device number, so only the index tells which
        // terminal each belongs to. The cheap device test comes first and spares reading fdinfo
        // for unrelated descriptors. An index that cannot be read compares unequal, so that
        // process is not listed.
        if (!SameDevice(st, makedev(PtmxMajor, PtmxMinor)) || MasterIndex(pid, descriptor) != index)
            return false;
        holders.push_back({pid, ProcessName(pid)});
        return true;
    });
    return holders;
}
