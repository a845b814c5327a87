#pragma once

#include <string>

// Process-level calls of the operating system.

// Full path of the running executable, as the system reports it (letter case kept).
std::string ExecutablePath();

// The real-time window around an RS-485 send, for the calling thread: several threads may hold one
// at once, each restoring what it saved. Best effort: failures (no rights) are ignored.
// Each system fills its own members: POSIX the scheduling policy, its priority and the nice
// value; Windows the process priority class and the thread priority.
struct SavedPriority {
    int Policy = 0;
    int Param = 0;
    int Nice = 0;
    unsigned long PriorityClass = 0;
    int ThreadPriority = 0;
    bool Valid = false;
};
SavedPriority CurrentPriority();
void SetHighestPriority();
void ApplyPriority(const SavedPriority& saved);

// Millisecond pauses between requests must not overshoot by the system's default timer slack.
// Applies to the calling thread: the one that opens a port is the one that waits on it.
void UseFineTimerSlack();
