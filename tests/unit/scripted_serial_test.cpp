#include "tests/support/scripted_serial_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Near the wrap of the tick counter, so that landing order must hold across it.
constexpr uint32_t Start = 0xFFFFFFF0u;

// A write as the link makes it: the input purged, then the request, which takes Reply if any.
struct Step {
    uint32_t At;
    Bytes Request;
    std::optional<ScriptedSerial::Response> Reply;
};

struct Landed {
    uint8_t Value;
    uint32_t At;
    bool operator==(const Landed&) const = default;
};

// The transport's tests go through the line; the order of bytes that overtake others still on
// their way is the line's own.
TEST(ScriptedSerialTest, BytesReachTheReaderInLandingOrder)
{
    struct Case {
        const char* Name;
        bool Echo;
        std::vector<Step> Steps;
        std::vector<Landed> Read;
    };
    const Case cases[] = {
        {"an echo overtakes the tail of a late reply",
         true,
         {{0, {0xA1, 0xA2}, ScriptedSerial::Response{{0x11, 0}, {0x12, 50}}}, {10, {0xB1}, std::nullopt}},
         {{0xB1, 10}, {0x12, 50}}},
        {"a reply overtakes an earlier late one; the purge keeps what is still on the wire",
         false,
         {{0, {1}, ScriptedSerial::Response{{0x21, 0}, {0x22, 20}}},
          {5, {2}, ScriptedSerial::Response{{0x31, 0}}}},
         {{0x31, 5}, {0x22, 20}}},
        {"a reply scripted out of order lands in time order, bytes of one time as scripted",
         false,
         {{0, {1}, ScriptedSerial::Response{{0x41, 30}, {0x42, 10}, {0x43, 10}}}},
         {{0x42, 10}, {0x43, 10}, {0x41, 30}}},
        {"bytes landing together come in the order written",
         false,
         {{0, {1}, ScriptedSerial::Response{{0x51, 40}}}, {20, {2}, ScriptedSerial::Response{{0x61, 20}}}},
         {{0x51, 40}, {0x61, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        VirtualClock clock(Start);
        ScriptedSerial line(clock);
        line.Available = {1};
        line.Echo = c.Echo;
        auto port = CreateSerialDevice();
        ASSERT_TRUE(port->Open(1));
        for (const Step& step : c.Steps) {
            clock.Now = Start + step.At;
            if (step.Reply)
                line.Responses.push_back(*step.Reply);
            port->PurgeInput();
            ASSERT_EQ(port->Write(step.Request.data(), step.Request.size()),
                      static_cast<long>(step.Request.size()));
        }
        std::vector<Landed> read;
        while (!line.Incoming.empty() && port->WaitReadable(1000)) {
            uint8_t b = 0;
            ASSERT_EQ(port->Read(&b, 1), 1);
            read.push_back({b, clock.Now - Start});
        }
        EXPECT_EQ(read, c.Read);
    }
}

} // namespace
