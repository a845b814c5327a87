/*
 * Collects how late replies came and turns that into advice on the port's latency timer. Add feeds
 * a ring of recent delays and a running total; LatencyNote takes the median from the ring and the
 * cost from the total, and stays silent up to and including the threshold. LatencyAdvice supplies
 * the closing advice for both that note and the late-answer text.
 */
#include "link/latency_note.h"

#include "common/text.h"

#include <algorithm>
#include <cstdio>

namespace {
std::string OneDecimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

void ReplyDelays::Add(int32_t excessUs)
{
    // Once the ring is full the oldest delay is overwritten: with Kept at 512, the 513th reply
    // (count_ 512) lands in slot 0.
    recent_[count_ % Kept] = excessUs;
    ++count_;
    // A negative excess adds nothing to the total, yet stays in the ring and counts for the
    // median.
    totalUs_ += std::max(excessUs, 0);
}

void ReplyDelays::Clear()
{
    // The old delays stay in recent_, but Recent() takes its length from count_ and so shows none
    // of them.
    count_ = 0;
    totalUs_ = 0;
}

std::string LatencyAdvice(const PortInfo& port, std::optional<bool> lowLatency)
{
    if (port.SettingsInDeviceManager)
        return Text("link.latency.device-manager");
    std::string text;
    if (lowLatency)
        text = (*lowLatency ? Text("link.latency.low-latency-kept") : Text("link.latency.low-latency-refused")) + " ";
    if (port.LatencyTimerMs)
        return text + Text("link.latency.timer", {{"ms", *port.LatencyTimerMs}, {"file", port.LatencyTimerFile}});
    return text + Text("link.latency.no-timer");
}

std::optional<std::string> LatencyNote(const ReplyDelays& delays, const PortInfo& port,
                                       std::optional<bool> lowLatency)
{
    const std::span<const int32_t> recent = delays.Recent();
    if (recent.empty())
        return std::nullopt;
    // nth_element reorders its range and Recent() is a read-only view, hence the copy.
    std::array<int32_t, ReplyDelays::Kept> sorted;
    const auto end = std::copy(recent.begin(), recent.end(), sorted.begin());
    // For an even count this is the upper of the two middle values: delays of 1000, 3000, 5000 and
    // 9000 us give index 2, so 5000 us or 5.0 ms, which is above the threshold of 4.
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(recent.size() / 2);
    std::nth_element(sorted.begin(), middle, end);
    const double medianMs = *middle / 1000.0;
    if (medianMs <= LatencyNoteThresholdMs)
        return std::nullopt;
    return Text("link.latency.note", {{"median-ms", OneDecimal(medianMs)},
                                      {"seconds", OneDecimal(delays.TotalSeconds())},
                                      {"advice", LatencyAdvice(port, lowLatency)}});
}

std::string LateAnswerText(uint32_t timeoutMs, uint32_t lateMs, const PortInfo& port, std::optional<bool> lowLatency)
{
    return Text("link.latency.late-answer",
                {{"timeout-ms", timeoutMs}, {"late-ms", lateMs}, {"advice", LatencyAdvice(port, lowLatency)}});
}
