/*
 * Checks the time limit for a whole write and the milliseconds for one byte, both rounded up from
 * 12 bits a character.
 */
#include <gtest/gtest.h>

#include "platform/write_limit.h"

namespace {

// 12 bits a character at the rate, rounded up, and a second for the driver.
TEST(WriteLimitTest, AWriteMayTakeWhatItsBytesTakeAtTheRate)
{
    struct Case {
        uint64_t Bytes;
        uint32_t Rate;
        uint32_t LimitMs;
    };
    // 1600 * 12 bits at 19200 take 1000 ms, plus the second: 2000. Rate 0 counts as 9600, and a
    // result beyond 32 bits stops at UINT32_MAX.
    const Case cases[] = {
        {0, 19200, 1000},       {1, 19200, 1001},         {1600, 19200, 2000},
        {4096, 115200, 1427},   {4096, 0, 6120},          {1ull << 40, 300, UINT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteLimitMs(c.Bytes, c.Rate), c.LimitMs) << c.Bytes << " at " << c.Rate;

    // No extra second here; rounding up keeps the fastest rate at 1, not 0.
    const std::pair<uint32_t, uint32_t> perByte[] = {{115200, 1}, {19200, 1}, {9600, 2}, {4800, 3}, {300, 40},
                                                     {0, 2}, {3000000, 1}};
    for (const auto& [rate, ms] : perByte)
        EXPECT_EQ(WriteMsPerByte(rate), ms) << rate;
}

} // namespace
