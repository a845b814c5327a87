#pragma once

#include "common/clock.h"
#include "common/messages.h"
#include "link/rs_link.h"
#include "tests/support/scripted_serial_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <set>
#include <vector>

// Appends the byte that makes the frame sum to 0 modulo 256.
inline std::vector<uint8_t> WithChecksum(std::vector<uint8_t> frame)
{
    const unsigned sum = std::accumulate(frame.begin(), frame.end(), 0u);
    frame.push_back(static_cast<uint8_t>(-sum));
    return frame;
}

// A TZr_RS over a scripted line. The clock starts just before the tick counter wraps, so every
// wait of a test also crosses the wrap.
class ScriptedLinkTest : public ::testing::Test {
protected:
    static constexpr uint32_t ClockStart = 0xFFFFFFC0u;

    VirtualClock clock{ClockStart};
    ScopedClock useClock{clock};
    ScriptedSerial line{clock};
    RecordingMessageBackend messages;
    ScopedMessageBackend useMessages{messages};
    std::unique_ptr<TZr_RS> link;

    // Creates the link over the given ports and scans them as the window program does (nothing
    // opened).
    TZr_RS& MakeLink(std::set<int> ports = {1})
    {
        MakeUnscannedLink(std::move(ports)).TakeFirstFreePort();
        return *link;
    }

    // The link as the command-line tool makes it: no port probed.
    TZr_RS& MakeUnscannedLink(std::set<int> ports)
    {
        link.reset(); // its port would probe as taken
        line.Available = std::move(ports);
        link = std::make_unique<TZr_RS>(nullptr, nullptr);
        return *link;
    }

    // Creates the link and opens its lowest port, as a download does.
    TZr_RS& OpenLink(std::set<int> ports = {1})
    {
        MakeLink(std::move(ports)).SetActive(true);
        return *link;
    }

    std::vector<uint8_t> Reply(int count) const { return {link->Reply(), link->Reply() + count}; }
};
