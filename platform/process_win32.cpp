#include "platform/process.h"

#include <windows.h>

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
    SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

// The thread first, then the process, the reverse of raising them.
void ApplyPriority(const SavedPriority& saved)
{
    if (!saved.Valid)
        return;
    SetThreadPriority(GetCurrentThread(), saved.ThreadPriority);
    SetPriorityClass(GetCurrentProcess(), saved.PriorityClass);
}

// Windows has no per-thread timer slack; its sleeps follow the system timer resolution.
void UseFineTimerSlack() {}
