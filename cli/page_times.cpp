/*
 * Turns page counts, sizes, rates and times into the localized lines shown before, beside and
 * after the page bar. It keeps no state: the plan and the measured figures come from the caller.
 */
#include "cli/page_times.h"

#include "common/text.h"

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
    // A time of zero has no rate, so a dash stands in for the division.
    return seconds > 0 ? std::to_string(std::llround(bytes / seconds)) : std::string("—");
}
} // namespace

std::string PagesText(uint32_t pages) { return PluralText("cli.pages.count", pages, {{"count", pages}}); }

std::string PagesOfSizeText(std::size_t pages, std::size_t pageSize)
{
    return PluralText("cli.pages.of-size", pages, {{"count", pages}, {"page-size", pageSize}});
}

std::string PlanLine(const PagePlan& plan)
{
    // Widened before the multiplication, so that a large product does not wrap at 32 bits.
    const uint64_t bytes = uint64_t{plan.Pages} * plan.PageSize;
    return Text("cli.pages.plan", {{"pages", plan.Pages},
                                   {"page-size", plan.PageSize},
                                   {"bytes", bytes},
                                   {"baud", plan.BaudRate},
                                   {"seconds", Seconds(plan.LineSeconds)}});
}

std::string BarPagesText(const PagePlan& plan, uint32_t done, std::optional<double> bytesPerSecond,
                         std::optional<double> secondsLeft)
{
    // The subtraction is unsigned: a done count above the plan would wrap to a huge number, so it
    // is held at 0.
    const uint32_t left = plan.Pages > done ? plan.Pages - done : 0;
    // Without a measured pace the planned time is shared evenly: 16 pages planned at 8 s with 4
    // done leave 8 / 16 * 12 = 6 s. An empty plan gives 0 and avoids the division.
    const double leftSeconds = secondsLeft ? *secondsLeft : plan.Pages > 0 ? plan.LineSeconds / plan.Pages * left : 0;
    return Text("cli.pages.bar", {{"done", done},
                                  {"pages", plan.Pages},
                                  {"rate", bytesPerSecond ? std::to_string(std::llround(*bytesPerSecond)) : "—"},
                                  {"left", std::lround(leftSeconds)}});
}

std::string SummaryLine(const PagePlan& plan, uint32_t done, double seconds)
{
    const uint64_t bytes = uint64_t{done} * plan.PageSize;
    return Text("cli.pages.summary",
                {{"pages", done}, {"bytes", bytes}, {"seconds", Seconds(seconds)}, {"rate", Rate(bytes, seconds)}});
}
