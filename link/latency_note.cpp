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

std::string Advice(const PortInfo& port, std::optional<bool> lowLatency)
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
} // namespace

std::optional<std::string> LatencyNote(const std::vector<int32_t>& excessUs, const PortInfo& port,
                                       std::optional<bool> lowLatency)
{
    if (excessUs.empty())
        return std::nullopt;
    std::vector<int32_t> sorted = excessUs;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double medianMs = *middle / 1000.0;
    if (medianMs <= LatencyNoteThresholdMs)
        return std::nullopt;
    double costUs = 0;
    for (const int32_t us : excessUs)
        costUs += std::max(us, 0);
    return "Ответы устройства приходили в среднем на " + OneDecimal(medianMs) +
           " мс позже своего времени на линии; за этот запуск это " + OneDecimal(costUs / 1e6) +
           " с. Обычная причина — таймер задержки (latency timer) USB-адаптера, 16 мс по умолчанию. " +
           Advice(port, lowLatency);
}
