/*
 * Finds the executable's path and saves, raises and restores the calling thread's scheduling
 * through Linux calls. CurrentPriority must run before SetHighestPriority, and ApplyPriority must
 * get its result on the same thread.
 */
#include "platform/process.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

std::string ExecutablePath()
{
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without an error, so a full buffer counts as cut and is
        // doubled for another try.
        if (static_cast<size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

SavedPriority CurrentPriority()
{
    SavedPriority saved;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &saved.Policy, &param) != 0)
        return saved;
    saved.Param = param.sched_priority;
    // -1 is also a valid nice value, so only errno, cleared beforehand, shows a failure.
    errno = 0;
    saved.Nice = getpriority(PRIO_PROCESS, 0);
    saved.Valid = errno == 0;
    return saved;
}

void SetHighestPriority()
{
    // SCHED_FIFO needs root; otherwise fall back to the best nice value we may take.
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
        setpriority(PRIO_PROCESS, 0, -20);
}

void ApplyPriority(const SavedPriority& saved)
{
    // An incomplete record would overwrite the real settings with defaults.
    if (!saved.Valid)
        return;
    sched_param param{};
    param.sched_priority = saved.Param;
    pthread_setschedparam(pthread_self(), saved.Policy, &param);
    setpriority(PRIO_PROCESS, 0, saved.Nice);
}

// The slack is in nanoseconds; 1 is the smallest, as 0 would restore the thread's default.
void UseFineTimerSlack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }
