#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

// The pace of the pages over the last few, in ticks of the program's clock: one slow page (a
// retry, a busy reply) moves the speed and the time left a little, never halves them.
class PagePace {
public:
    static constexpr std::size_t Window = 8;  // pages

    void Start(uint32_t ms);
    void PageDone(uint32_t ms);
    // Bytes per second over the window; nothing before the first page.
    std::optional<double> BytesPerSecond(uint32_t pageSize) const;
    // The pages left at that pace; nothing before the first page.
    std::optional<double> SecondsLeft(uint32_t pagesLeft) const;

private:
    std::optional<double> MsPerPage() const;

    std::deque<uint32_t> ticks_;  // the start, then each page's end, the last Window + 1 of them
};
