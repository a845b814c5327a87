#include "link/latency_note.h"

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
    recent_[count_ % Kept] = excessUs;
    ++count_;
    totalUs_ += std::max(excessUs, 0);
}

void ReplyDelays::Clear()
{
    count_ = 0;
    totalUs_ = 0;
}

std::string LatencyAdvice(const PortInfo& port, std::optional<bool> lowLatency)
{
    if (port.SettingsInDeviceManager)
        return "Windows: Диспетчер устройств, свойства порта, «Параметры порта» → «Дополнительно»: "
               "таймер задержки (Latency Timer) 1 мс.";
    std::string text;
    if (lowLatency)
        text += *lowLatency ? "Запрос низкой задержки при открытии порта принят, но задержка осталась. "
                            : "Запрос низкой задержки при открытии порта не принят. ";
    if (port.LatencyTimerMs)
        return text + "Таймер задержки адаптера: " + std::to_string(*port.LatencyTimerMs) + " мс (" +
               port.LatencyTimerFile + "); уменьшить до 1 мс: echo 1 | sudo tee " + port.LatencyTimerFile + ".";
    return text + "У этого порта нет таймера задержки в sysfs: задерживает устройство или линия.";
}

std::optional<std::string> LatencyNote(const ReplyDelays& delays, const PortInfo& port,
                                       std::optional<bool> lowLatency)
{
    const std::span<const int32_t> recent = delays.Recent();
    if (recent.empty())
        return std::nullopt;
    std::array<int32_t, ReplyDelays::Kept> sorted;
    const auto end = std::copy(recent.begin(), recent.end(), sorted.begin());
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(recent.size() / 2);
    std::nth_element(sorted.begin(), middle, end);
    const double medianMs = *middle / 1000.0;
    if (medianMs <= LatencyNoteThresholdMs)
        return std::nullopt;
    return "Ответы устройства приходили в среднем на " + OneDecimal(medianMs) +
           " мс позже своего времени на линии; за эту плату это " + OneDecimal(delays.TotalSeconds()) +
           " с. Обычная причина — таймер задержки (latency timer) USB-адаптера, 16 мс по умолчанию. " +
           LatencyAdvice(port, lowLatency);
}

std::string LateAnswerText(uint32_t timeoutMs, uint32_t lateMs, const PortInfo& port, std::optional<bool> lowLatency)
{
    return "Загрузчик отвечает слишком поздно: его ответ пришёл уже после конца ожидания (" + std::to_string(timeoutMs) +
           " мс), не позже чем через " + std::to_string(lateMs) +
           " мс после него. Вероятная причина — таймер задержки (latency timer) USB-адаптера. " +
           LatencyAdvice(port, lowLatency);
}
