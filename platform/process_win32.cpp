#include "platform/process.h"

#include <windows.h>

#include <mutex>
#include <vector>

std::string ExecutablePath()
{
    std::vector<char> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return {};
        // A full buffer means the path was cut short.
        if (n < buf.size())
            return std::string(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

namespace {
// The class is the process's, the priority the thread's: while any thread's window is open the
// class stays raised, and the last window to close puts back the class the first one found.
std::mutex classLock;
int windowsOpen = 0;
DWORD classFound = 0;
}  // namespace

SavedPriority CurrentPriority()
{
    SavedPriority saved;
    saved.PriorityClass = GetPriorityClass(GetCurrentProcess());
    saved.ThreadPriority = GetThreadPriority(GetCurrentThread());
    saved.Valid = saved.PriorityClass != 0 && saved.ThreadPriority != THREAD_PRIORITY_ERROR_RETURN;
    return saved;
}

// Without administrator rights Windows grants the high class in place of the real-time one.
void SetHighestPriority()
{
    {
        const std::lock_guard<std::mutex> hold(classLock);
        if (windowsOpen++ == 0) {
            classFound = GetPriorityClass(GetCurrentProcess());
            SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
        }
    }
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

// The thread first, then the process, the reverse of raising them.
void ApplyPriority(const SavedPriority& saved)
{
    if (saved.Valid)
        SetThreadPriority(GetCurrentThread(), saved.ThreadPriority);
    const std::lock_guard<std::mutex> hold(classLock);
    if (windowsOpen > 0 && --windowsOpen == 0 && classFound != 0)
        SetPriorityClass(GetCurrentProcess(), classFound);
}

// Windows has no per-thread timer slack; its sleeps follow the system timer resolution.
void UseFineTimerSlack() {}
