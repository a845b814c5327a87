/*
 * Turns a byte count and a line rate into write times, rounded up; rate 0 counts as 9600.
 */
#include "platform/write_limit.h"

#include <algorithm>

namespace {
constexpr uint64_t BitsPerCharacter = 12;
constexpr uint32_t DefaultRate = 9600;

uint64_t Rate(uint32_t rate) { return rate ? rate : DefaultRate; }
} // namespace

uint32_t WriteLimitMs(uint64_t bytes, uint32_t rate)
{
    // 100 bytes at 9600 take 100 * 12 * 1000 / 9600 = 125 ms, plus the slack.
    const uint64_t ms = WriteSlackMs + (std::min<uint64_t>(bytes, UINT32_MAX) * BitsPerCharacter * 1000 + Rate(rate) - 1) /
                                           Rate(rate);
    return static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
}

uint32_t WriteMsPerByte(uint32_t rate)
{
    return static_cast<uint32_t>(std::max<uint64_t>(1, (BitsPerCharacter * 1000 + Rate(rate) - 1) / Rate(rate)));
}
