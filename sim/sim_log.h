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
    std::vector<SimFrame> Frames(size_t from = 0) const;  // from the frame with this index on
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
