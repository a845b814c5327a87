#include "platform/locked_note.h"
#include "platform/system_error_text.h"

#include "common/text.h"
#include "platform/append_file.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {
// The descriptor's number itself travels in the pointer, which must never be dereferenced.
int Fd(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }
void* Handle(int fd) { return reinterpret_cast<void*>(static_cast<intptr_t>(fd)); }

[[noreturn]] void Fail(const std::string& fileName, int error)
{
    throw AppendFileError(
        Text("platform.write-failed", {{"file", ShownFileName(fileName)}, {"reason", SystemErrorText(error)}}));
}

// Writes from offset 0 whatever the file position is, and carries on after short writes and EINTR.
// It never shortens the file, so callers truncate it or pad the text first.
bool PutAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void SyncFolderOf(const std::string& fileName)
{
    const std::filesystem::path path = SystemPath(fileName);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool SameFile(int fd, const std::string& fileName)
{
    struct stat open {}, named {};
    return fstat(fd, &open) == 0 && stat(fileName.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

std::string DraftOf(const std::string& fileName) { return fileName + ".new"; }

// The text written whole and on the disk under another name, locked, then renamed over the note:
// at every moment the name holds the old content or the new, and a claimer never meets a half.
// The descriptor of the new note, or -1 with errno set.
int PutInPlace(const std::string& fileName, const std::string& text)
{
    const std::string draft = DraftOf(fileName);
    const int fd = open(draft.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !PutAll(fd, text) || fsync(fd) != 0 || !RenameDurably(draft, fileName)) {
        const int error = errno;
        close(fd);
        unlink(draft.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

// The note's bytes in memory shared with its file: an update is a copy into it, no system call,
// so that a process killed at any call after the update leaves it in the file. Nothing when the
// file system cannot map it.
void* MapNote(int fd, size_t size)
{
    if (size == 0)
        return nullptr;
    void* const map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return map == MAP_FAILED ? nullptr : map;
}
}  // namespace

LockedNote::LockedNote(std::string fileName, void* handle, std::string text)
    : fileName_(std::move(fileName)), handle_(handle), text_(std::move(text)), map_(MapNote(Fd(handle_), text_.size()))
{
}

LockedNote::~LockedNote()
{
    if (map_)
        munmap(map_, text_.size());
    close(Fd(handle_));
}

std::unique_ptr<LockedNote> LockedNote::Write(const std::string& fileName, const std::string& text)
{
    const std::string content = text + std::string(UpdateRoom, ' ');
    const int fd = PutInPlace(fileName, content);
    if (fd < 0)
        Fail(fileName, errno);
    return std::unique_ptr<LockedNote>(new LockedNote(fileName, Handle(fd), content));
}

std::unique_ptr<LockedNote> LockedNote::Claim(const std::string& fileName)
{
    const int fd = open(fileName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    std::string text;
    struct stat st {};
    // Locked: its writer lives. Gone from its name meanwhile: its writer has just removed it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, fileName) || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(chunk, static_cast<size_t>(n));
    return std::unique_ptr<LockedNote>(new LockedNote(fileName, Handle(fd), text));
}

bool LockedNote::Rewrite(const std::string& text)
{
    const std::string content = text + std::string(UpdateRoom, ' ');
    const int fd = PutInPlace(fileName_, content);
    if (fd < 0)
        return false;
    // The new note is locked before the old one is let go: no claimer finds it unlocked between.
    if (map_)
        munmap(map_, text_.size());
    close(Fd(handle_));
    handle_ = Handle(fd);
    text_ = content;
    map_ = MapNote(fd, text_.size());
    return true;
}

bool LockedNote::Update(const std::string& text)
{
    std::string padded = text;
    if (padded.size() < text_.size())
        padded.append(text_.size() - padded.size(), ' ');
    if (map_ && padded.size() == text_.size()) {
        std::memcpy(map_, padded.data(), padded.size());
    } else {
        if (!PutAll(Fd(handle_), padded))
            return false;
        if (map_)
            munmap(map_, text_.size());
        map_ = MapNote(Fd(handle_), padded.size());
    }
    text_ = std::move(padded);
    return true;
}

void LockedNote::Remove()
{
    unlink(fileName_.c_str());
    unlink(DraftOf(fileName_).c_str());  // left by a writer killed before its rename
    // A note that came back after a power cut would record its board twice.
    SyncFolderOf(fileName_);
}
