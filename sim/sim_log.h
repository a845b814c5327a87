#pragma once

#include "sim/sim_frame.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// Every request frame the device received, in order, for tests to look at and wait on.
// Safe to use from any thread.
class SimFrameLog {
public:
    using Condition = std::function<bool(const std::vector<SimFrame>&)>;

    void Add(SimFrame frame);
    void Clear();
    std::vector<SimFrame> Frames() const;
    // Hands over the frames logged so far and empties the log.
    std::vector<SimFrame> TakeAll();
    // Frames with a good checksum and this command code (0 counts device queries).
    size_t Count(uint8_t command) const;

    // Waits until the condition holds for the log, or the time-out passes; returns whether it held.
    bool WaitUntil(const Condition& condition, std::chrono::milliseconds timeout) const;
    bool WaitForCommand(uint8_t command, size_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<SimFrame> frames_;
};
