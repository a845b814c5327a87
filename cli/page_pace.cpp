/*
 * Keeps the latest page-end ticks and derives speed and time left from their mean spacing; without
 * Start first, the first PageDone would only set the starting tick.
 */
#include "cli/page_pace.h"

#include "common/clock.h"

void PagePace::Start(uint32_t ms)
{
    ticks_.clear();
    ticks_.push_back(ms);
}

void PagePace::PageDone(uint32_t ms)
{
    ticks_.push_back(ms);
    while (ticks_.size() > Window + 1)
        ticks_.pop_front();
}

std::optional<double> PagePace::MsPerPage() const
{
    if (ticks_.size() < 2)
        return std::nullopt;
    // Nine ticks enclose eight pages, hence the minus one.
    return double(TicksSince(ticks_.front(), ticks_.back())) / double(ticks_.size() - 1);
}

std::optional<double> PagePace::BytesPerSecond(uint32_t pageSize) const
{
    const auto ms = MsPerPage();
    // Pages finished within one tick give no usable divisor.
    if (!ms || *ms <= 0)
        return std::nullopt;
    return pageSize * 1000.0 / *ms;
}

std::optional<double> PagePace::SecondsLeft(uint32_t pagesLeft) const
{
    const auto ms = MsPerPage();
    if (!ms)
        return std::nullopt;
    return *ms * pagesLeft / 1000.0;
}
