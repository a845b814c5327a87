#pragma once

#include "platform/port_problem.h"

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

// A file that must not fail silently: the message names the file and the reason.
class AppendFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a wait for the file's lock, held by another process, is told and ended.
struct LockWait {
    // Called once when the lock has been waited for a moment, with its holder when the system
    // tells it.
    std::function<void(const std::optional<PortHolder>& holder)> Waiting;
    // Asked every few ms while waiting: true gives up (AppendFileError).
    std::function<bool()> Stop;
};

// How long a lock is waited for in silence: another station holds it only for one row.
constexpr uint32_t SilentLockWaitMs = 1000;

// Tries the file's lock until tryLock takes it (tryLock throws on a failure that is no other
// holder's): polled, not blocked on, so that the wait can be told once and given up.
void AwaitFileLock(const std::function<bool()>& tryLock, const std::string& fileName, const LockWait& wait);

// A record file that several processes append to at once, such as one log shared by the stations
// of a production line. Each record goes in with one write under an exclusive lock, so records
// never interleave, and is flushed to the disk before Append returns, so a power cut loses no
// record that was reported written. Several threads may append at once: one record at a time.
class AppendFile {
public:
    // Opens the file for appending, creating it when missing; raises AppendFileError.
    explicit AppendFile(const std::string& fileName);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Appends the record, preceded by header when the file is still empty; raises AppendFileError.
    // A lock held by another process is waited for as wait says.
    void Append(const std::string& header, const std::string& record, const LockWait& wait = {});

    // Proves that a record could be written now: the name still leads to an open file (a file
    // moved away is replaced by a new one at the name, as Append does) and the file takes a lock
    // (another process's lock counts: it proves the lock works). Raises AppendFileError.
    void Prove();

    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
    void* handle_;  // the system's file handle or descriptor
    std::mutex lock_;
};
