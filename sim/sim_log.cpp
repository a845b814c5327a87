/*
 * Keeps the frames behind one mutex: Add appends and wakes the waiters, which test the list again
 * under the lock, while readers get a copy or the moved-out list.
 */
#include "sim/sim_log.h"

#include <algorithm>
#include <utility>

namespace {

size_t CountIn(const std::vector<SimFrame>& frames, uint8_t command)
{
    return std::count_if(frames.begin(), frames.end(),
                         [command](const SimFrame& f) { return f.SumOk && f.Command == command; });
}

}  // namespace

void SimFrameLog::Add(SimFrame frame)
{
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(std::move(frame));
    }
    // Notified after the lock is released, so a woken waiter need not block on it at once.
    changed_.notify_all();
}

void SimFrameLog::Clear()
{
    std::lock_guard lock(mutex_);
    frames_.clear();
}

std::vector<SimFrame> SimFrameLog::Frames() const
{
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<SimFrame> SimFrameLog::TakeAll()
{
    std::lock_guard lock(mutex_);
    return std::exchange(frames_, {});
}

size_t SimFrameLog::Count(uint8_t command) const
{
    std::lock_guard lock(mutex_);
    return CountIn(frames_, command);
}

bool SimFrameLog::WaitUntil(const Condition& condition, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The condition runs with the mutex held, so it must not call back into this log.
    return changed_.wait_for(lock, timeout, [&] { return condition(frames_); });
}

// Frames already in the log count too, so a command that came before the call satisfies it at
// once.
bool SimFrameLog::WaitForCommand(uint8_t command, size_t count, std::chrono::milliseconds timeout) const
{
    return WaitUntil([&](const std::vector<SimFrame>& frames) { return CountIn(frames, command) >= count; },
                     timeout);
}
