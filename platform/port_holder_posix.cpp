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

std::string ProcessName(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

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
        if (!(fields >> number >> type) || type != "FLOCK" || !(fields >> mode >> access >> pid >> id))
            continue;
        if (pid != getpid() && SameFile(id, st))
            return PortHolder{pid, ProcessName(pid)};
    }
    return std::nullopt;
}

std::vector<PortOpener> PortOpeners(const std::string& path)
{
    std::vector<PortOpener> openers;
    struct stat device {};
    if (stat(path.c_str(), &device) != 0)
        return openers;
    std::error_code ec;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", ec)) {
        int pid = 0;
        if (!ParseNumber(process.path().filename().string(), pid) || pid == getpid())
            continue;
        std::error_code fdError;
        for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            struct stat st {};
            int number = -1;
            if (stat(fd.path().c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev &&
                ParseNumber(fd.path().filename().string(), number)) {
                openers.push_back({{pid, ProcessName(pid)}, number});
                break;
            }
        }
    }
    return openers;
}
