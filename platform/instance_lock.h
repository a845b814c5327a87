#pragma once

#include <string>

// The running executable's file name with its extension and without its folder, as the system
// reports it (letter case kept): the instance name.
std::string ExecutableFileName();

// Single-instance guard: an exclusive lock on a file named after the executable's file name,
// letter case kept, so a copy of the program under another name runs beside the first. The lock
// is held until the guard is destroyed, and the system drops it when the process ends.
class TJustOne {
public:
    // folder empty: the user's runtime folder (InstanceLockFolder).
    explicit TJustOne(const std::string& name = ExecutableFileName(), const std::string& folder = {});
    ~TJustOne();
    TJustOne(const TJustOne&) = delete;
    TJustOne& operator=(const TJustOne&) = delete;

    // True when another instance holds the lock, or when the lock could not be taken at all:
    // this program then has to end.
    bool OtherInstance() const { return fd_ < 0; }

private:
    int fd_ = -1;
};

// $XDG_RUNTIME_DIR, else /tmp/armloader-<uid> (made private to the user when missing).
std::string InstanceLockFolder();
