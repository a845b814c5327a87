#include "platform/append_file.h"
#include "platform/system_error_text.h"

#include "common/text.h"
#include "platform/file_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

namespace {
int Fd(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }
void* Handle(int fd) { return reinterpret_cast<void*>(static_cast<intptr_t>(fd)); }

[[noreturn]] void Fail(const std::string& fileName, const std::string& reason)
{
    throw AppendFileError(Text("platform.write-failed", {{"file", ShownFileName(fileName)}, {"reason", reason}}));
}

[[noreturn]] void Fail(const std::string& fileName, int error) { Fail(fileName, SystemErrorText(error)); }

// Non-blocking, so that a pipe without a reader fails instead of hanging the open; only a regular
// file is kept. Read too, for the last byte of the row before.
int OpenRecordFile(const std::string& fileName)
{
    const int fd = open(fileName.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0)
        Fail(fileName, errno);
    struct stat st {};
    const bool stated = fstat(fd, &st) == 0;
    const int error = errno;
    if (!stated || !S_ISREG(st.st_mode)) {
        close(fd);
        if (stated)
            Fail(fileName, Text("platform.not-regular-file"));
        Fail(fileName, error);
    }
    return fd;
}

[[noreturn]] void FailToLock(const std::string& fileName, int error)
{
    Fail(fileName, Text("platform.lock-failed", {{"reason", SystemErrorText(error)}}));
}

// Held for one record: another process's record lands wholly before or after it.
class FileLock {
public:
    FileLock(int fd, const std::string& fileName, const LockWait& wait) : fd_(fd)
    {
        AwaitFileLock(
            [this, &fileName] {
                while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
                    if (errno == EINTR)
                        continue;
                    if (errno != EWOULDBLOCK)
                        FailToLock(fileName, errno);
                    return false;
                }
                return true;
            },
            fileName, wait);
    }
    ~FileLock() { flock(fd_, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// Whether the name still leads to the open file: log rotation or an editor's save may have
// renamed or removed it.
bool StillAtItsName(int fd, const std::string& fileName)
{
    struct stat open {}, named {};
    return fstat(fd, &open) == 0 && stat(fileName.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

bool EndsInLineEnd(int fd, off_t size)
{
    char last = '\n';
    return size == 0 || (pread(fd, &last, 1, size - 1) == 1 && last == '\n');
}
}  // namespace

AppendFile::AppendFile(const std::string& fileName) : fileName_(fileName), handle_(Handle(OpenRecordFile(fileName)))
{
}

AppendFile::~AppendFile() { close(Fd(handle_)); }

void AppendFile::Prove()
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (!StillAtItsName(Fd(handle_), fileName_)) {
        const int fd = OpenRecordFile(fileName_);
        close(Fd(handle_));
        handle_ = Handle(fd);
    }
    int result;
    while ((result = flock(Fd(handle_), LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0 && errno != EWOULDBLOCK)
        FailToLock(fileName_, errno);
    if (result == 0)
        flock(Fd(handle_), LOCK_UN);
}

void AppendFile::Append(const std::string& header, const std::string& record, const LockWait& wait)
{
    // The lock of the file keeps other processes out, not the other slots of this one.
    const std::lock_guard<std::mutex> hold(lock_);
    // A file that was moved away or removed is left to whoever did it; the rows go on at the name,
    // into a new file with its own header. Checked under the lock, where no other station moves it.
    std::optional<FileLock> lock;
    for (int round = 0;; ++round) {
        lock.emplace(Fd(handle_), fileName_, wait);
        if (StillAtItsName(Fd(handle_), fileName_) || round == 3)
            break;
        lock.reset();
        const int fd = OpenRecordFile(fileName_);
        close(Fd(handle_));
        handle_ = Handle(fd);
    }
    const int fd = Fd(handle_);
    struct stat st {};
    if (fstat(fd, &st) != 0)
        Fail(fileName_, errno);
    const off_t before = st.st_size;
    // A row cut short by another writer would swallow this one: it gets its line end first.
    const std::string text = (before == 0 ? header : EndsInLineEnd(fd, before) ? "" : "\r\n") + record;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // No fragment is left for the next row to be glued to.
            while (ftruncate(fd, before) != 0 && errno == EINTR) {
            }
            Fail(fileName_, error);
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 && errno != EINVAL)
        Fail(fileName_, errno);
}
