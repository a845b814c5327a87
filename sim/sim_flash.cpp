/*
 * Answers reads of a sparse page map, ordered by address, by laying the pages over an erased
 * background.
 */
#include "sim/sim_flash.h"

#include <algorithm>

std::optional<std::vector<uint8_t>> SimFlash::Page(uint32_t address) const
{
    const auto it = pages_.find(address);
    if (it == pages_.end())
        return std::nullopt;
    return it->second;
}

std::vector<uint8_t> SimFlash::Read(uint32_t address, size_t length) const
{
    std::vector<uint8_t> out(length, Erased);
    // In 64 bits the end cannot wrap: 0xFFFFFF00 + 0x200 gives 0x100000100, not 0x100.
    const uint64_t begin = address;
    const uint64_t end = begin + length;
    for (const auto& [at, bytes] : pages_) {
        const uint64_t pageBegin = at;
        const uint64_t pageEnd = pageBegin + bytes.size();
        const uint64_t from = std::max(begin, pageBegin);
        const uint64_t to = std::min(end, pageEnd);
        // Pages come in ascending order, so in an overlap the copy from the higher address is made
        // last and stands.
        if (from < to)
            std::copy(bytes.begin() + (from - pageBegin), bytes.begin() + (to - pageBegin),
                      out.begin() + (from - begin));
    }
    return out;
}

void SimFlash::Extent(uint32_t& start, uint64_t& length) const
{
    start = pages_.empty() ? 0 : pages_.begin()->first;
    uint64_t end = start;
    // A long page may reach past the one that starts last, so every page's end is compared.
    for (const auto& [at, bytes] : pages_)
        end = std::max<uint64_t>(end, uint64_t{at} + bytes.size());
    length = end - start;
}
