#include "common/clock.h"
#include "common/link_error.h"
#include "common/messages.h"
#include "common/pump.h"
#include "link/rs_link.h"
#include "platform/port_names.h"
#include "platform/serial_device.h"
#include "sim/boot_sim.h"
#include "sim/pty_pair.h"

#include <gmock/gmock.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The link's ports are pseudo-terminals: COM2 and COM7 plain ones, COM4 the simulated bootloader.
// Every other number names nothing, so no real port is ever touched.
class LinkPtyTest : public ::testing::Test {
protected:
    static constexpr int SimPort = 4;

    void SetUp() override
    {
        ResetPortPaths(false);
        SetPortPath(2, com2.SlavePath());
        SetPortPath(7, com7.SlavePath());
        SetPortPath(SimPort, sim.SlavePath());
        // Scanned as the window program does at start.
        link = std::make_unique<TZr_RS>(nullptr, nullptr);
        link->TakeFirstFreePort();
    }

    void TearDown() override
    {
        link.reset();
        SetMessagePump({});
        ResetPortPaths(true);
    }

    // The loader's settings: RS-485 with echo at 19200 baud.
    void OpenSimPort()
    {
        link->SetBaudRate(19200);
        link->OpenPort(SimPort);
        ASSERT_TRUE(link->PortOpen);
        link->SetPortType(2);
        link->ReplyTimeout = 100;
    }

    RecordingMessageBackend messages;
    ScopedMessageBackend useMessages{messages};
    PtyPair com2;
    PtyPair com7;
    BootSim sim;
    std::unique_ptr<TZr_RS> link;
};

TEST_F(LinkPtyTest, IdentifyRoundTripOverAnEchoingLine)
{
    SimIdentity identity;
    identity.McuType = 7;
    identity.Version = 0x0203;
    sim.SetIdentity(244, identity);
    OpenSimPort();
    // bootsim answers in real time: room for a loaded machine, so that one request is one frame.
    link->ReplyTimeout = 5000;

    link->SendCommand(244, 1);
    EXPECT_EQ(link->Reply()[1], 244); // the reply, not the echo of the request
    EXPECT_EQ(link->GetByte(), 7);
    EXPECT_EQ(link->GetWord(), 0x0203);
    EXPECT_EQ(sim.Log().Count(1), 1u);
    EXPECT_EQ(link->BaudRate, 19200u);
}

TEST_F(LinkPtyTest, ScanFindsTheMappedPortsAndOpenPortFallsBackToTheLowest)
{
    EXPECT_EQ(link->PortCount, 3);
    for (int n = 1; n <= MaxPortNumber; ++n)
        EXPECT_EQ(link->PortAvailable[n], n == 2 || n == 7 || n == SimPort) << n;

    struct Case {
        int32_t Asked;
        int32_t Opened;
    };
    SetPortPath(SimPort, ""); // gone since the scan
    for (const Case c :
         {Case{5, 2}, Case{40, 2}, Case{7, 7}, Case{0, 7}, Case{-3, 7}, Case{SimPort, SimPort}}) {
        link->OpenPort(c.Asked);
        EXPECT_EQ(link->PortNumber, c.Opened) << c.Asked;
        // A port that vanished since the scan stays closed, silently.
        EXPECT_EQ(link->PortOpen, c.Opened != SimPort) << c.Asked;
    }
    EXPECT_TRUE(messages.Messages.empty());
}

TEST_F(LinkPtyTest, AnOpenPortIsOursAloneUntilAScanReleasesIt)
{
    link->OpenPort(2);
    ASSERT_TRUE(link->PortOpen);
    EXPECT_FALSE(CreateSystemSerialDevice()->Open(2));

    // Another link sees COM2 as taken and falls back past it.
    TZr_RS other(nullptr, nullptr);
    other.TakeFirstFreePort();
    EXPECT_FALSE(other.PortAvailable[2]);
    other.OpenPort(2);
    EXPECT_EQ(other.PortNumber, SimPort);
    other.ClosePort();

    EXPECT_TRUE(link->ScanPorts());
    EXPECT_TRUE(link->PortAvailable[2]);
    EXPECT_FALSE(link->PortOpen);
    EXPECT_TRUE(CreateSystemSerialDevice()->Open(2));
}

TEST_F(LinkPtyTest, APortVanishingUnderAnExchangeEndsItAtOnceAsPortLost)
{
    OpenSimPort();
    sim.SetSilent(true); // the request is echoed, then nothing comes
    // Time is virtual: it moves only when the transport sleeps, so a wait that spun on the dead
    // port would never end. The pump bounds that case and closes the port mid-exchange.
    VirtualClock clock;
    ScopedClock useClock(clock);
    int pumps = 0;
    bool closed = false;
    SetMessagePump([&] {
        if (++pumps == 1000000)
            throw std::runtime_error("the wait spins on a dead port");
        if (!closed && sim.Log().Count(1) == 1) {
            sim.CloseMaster();
            closed = true;
        }
    });

    try {
        link->SendCommand(244, 1);
        ADD_FAILURE() << "the exchange succeeded";
    } catch (const PortLostError& e) {
        EXPECT_EQ(e.what(), PortLostText(*link));
    }
    EXPECT_TRUE(closed);
    EXPECT_FALSE(link->PortOpen);
    // No reply wait ran out and no retry round followed: the loss ended the exchange.
    EXPECT_LT(clock.Now, 102u);
}

} // namespace
