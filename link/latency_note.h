#pragma once

#include "platform/port_info.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Median reply delay beyond the line time above which a run is worth a note.
constexpr double LatencyNoteThresholdMs = 4;

// How long the replies of one download took beyond their time on the line, in fixed room: the
// total, and the latest replies for the median. A line of thousands of boards keeps no more than
// its first one.
class ReplyDelays {
public:
    // Enough replies for the median of a large image's pages.
    static constexpr std::size_t Kept = 512;

    void Add(int32_t excessUs);
    void Clear();
    // The latest replies, at most Kept, in no particular order.
    std::span<const int32_t> Recent() const { return {recent_.data(), std::min(count_, Kept)}; }
    // Every reply since cleared.
    std::size_t Count() const { return count_; }
    // What the replies cost in all: the positive delays summed.
    double TotalSeconds() const { return static_cast<double>(totalUs_) / 1e6; }

private:
    std::array<int32_t, Kept> recent_{};
    std::size_t count_ = 0;
    int64_t totalUs_ = 0;
};

// When the replies of a download took notably longer than their time on the line: how much, what
// it cost, the usual cause (a USB adapter's latency timer) and how to lower it on this system.
// lowLatency: whether the port took the low-latency request at open, where it has that setting.
std::optional<std::string> LatencyNote(const ReplyDelays& delays, const PortInfo& port,
                                       std::optional<bool> lowLatency);

// How to lower the port's latency timer on this system, or what else holds replies back.
std::string LatencyAdvice(const PortInfo& port, std::optional<bool> lowLatency);

// The bootloader was heard only after its replies' time-out (timeoutMs), the closest at most
// lateMs after it: it answers, but too late, most likely held back by the adapter.
std::string LateAnswerText(uint32_t timeoutMs, uint32_t lateMs, const PortInfo& port, std::optional<bool> lowLatency);
