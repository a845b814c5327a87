#include "platform/instance_lock.h"

#include "platform/process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {
// A shared /tmp folder counts only when it is ours and private: anyone else could hold a lock
// in it and keep the program from starting.
bool UsableFolder(const std::string& folder)
{
    if (folder.empty())
        return false;
    mkdir(folder.c_str(), 0700);
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 0077) == 0;
}
} // namespace

std::string InstanceLockFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return runtime;
    return "/tmp/armloader-" + std::to_string(getuid());
}

std::string ExecutableFileName() { return std::filesystem::path(ExecutablePath()).filename().string(); }

TJustOne::TJustOne(const std::string& name, const std::string& folder)
{
    const std::string dir = folder.empty() ? InstanceLockFolder() : folder;
    if (name.empty() || (folder.empty() && !UsableFolder(dir)))
        return;
    const std::string path = dir + "/" + name + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        return;
    // A lock on an open file description: a second open, even in this process, is refused.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

TJustOne::~TJustOne()
{
    if (fd_ >= 0)
        close(fd_);
}
