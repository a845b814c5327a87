#include "platform/append_file.h"

#include "platform/file_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {
int Fd(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

[[noreturn]] void Fail(const std::string& fileName, const std::string& reason)
{
    throw AppendFileError(WithFileName("Не могу писать в файл %s: " + reason + ".", fileName));
}

[[noreturn]] void Fail(const std::string& fileName, int error) { Fail(fileName, std::strerror(error)); }

// Held for one record: another process's record lands wholly before or after it.
class FileLock {
public:
    explicit FileLock(int fd) : fd_(fd)
    {
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { flock(fd_, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};
}  // namespace

AppendFile::AppendFile(const std::string& fileName) : fileName_(fileName)
{
    // Non-blocking, so that a pipe without a reader fails instead of hanging the open.
    const int fd = open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0)
        Fail(fileName, errno);
    struct stat st {};
    const bool stated = fstat(fd, &st) == 0;
    const int error = errno;
    if (!stated || !S_ISREG(st.st_mode)) {
        close(fd);
        if (stated)
            Fail(fileName, "это не обычный файл");
        Fail(fileName, error);
    }
    handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd));
}

AppendFile::~AppendFile() { close(Fd(handle_)); }

void AppendFile::Append(const std::string& header, const std::string& record)
{
    const int fd = Fd(handle_);
    FileLock lock(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0)
        Fail(fileName_, errno);
    const std::string text = st.st_size == 0 ? header + record : record;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(fileName_, n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 && errno != EINVAL)
        Fail(fileName_, errno);
}
