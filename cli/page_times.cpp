#include "cli/page_times.h"

#include <cmath>
#include <cstdio>

namespace {
std::string Seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", s);
    return text;
}

std::string Rate(uint64_t bytes, double seconds)
{
    return seconds > 0 ? std::to_string(std::llround(bytes / seconds)) : std::string("—");
}
} // namespace

std::string PlanLine(const PagePlan& plan)
{
    const uint64_t bytes = uint64_t{plan.Pages} * plan.PageSize;
    return "Страниц: " + std::to_string(plan.Pages) + " по " + std::to_string(plan.PageSize) + " байт (" +
           std::to_string(bytes) + " байт); на " + std::to_string(plan.BaudRate) + " бод это не меньше " +
           Seconds(plan.LineSeconds) + " с.";
}

std::string BarPagesText(const PagePlan& plan, uint32_t done, double seconds)
{
    const uint32_t left = plan.Pages > done ? plan.Pages - done : 0;
    const double leftSeconds =
        done > 0 ? seconds / done * left : plan.Pages > 0 ? plan.LineSeconds / plan.Pages * left : 0;
    return std::to_string(done) + "/" + std::to_string(plan.Pages) + " стр.  " +
           Rate(uint64_t{done} * plan.PageSize, seconds) + " байт/с  осталось " +
           std::to_string(std::lround(leftSeconds)) + " с";
}

std::string SummaryLine(const PagePlan& plan, uint32_t done, double seconds)
{
    const uint64_t bytes = uint64_t{done} * plan.PageSize;
    return "Записано страниц: " + std::to_string(done) + ", " + std::to_string(bytes) + " байт за " +
           Seconds(seconds) + " с, " + Rate(bytes, seconds) + " байт/с.";
}
