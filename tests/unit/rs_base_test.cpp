/*
 * Drives the serial link over a scripted line and checks how it scans, opens, falls back, closes
 * and stores its port. A scan records which ports are available, and later openings choose from
 * that record; a link made without a scan tries just the port it is asked for. Order matters: a
 * test sets which ports exist or are taken before it makes the link or scans. Port numbers run
 * from 1 to 32, and the scripted handle is 100 plus the number.
 */
#include "common/save_flags.h"
#include "platform/ini_file.h"
#include "tests/support/scripted_link.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class SerialPortTest : public ScriptedLinkTest {};

TEST_F(SerialPortTest, OpenPortFallsBackToTheLowestAvailablePort)
{
    struct Case {
        int32_t Asked;
        int32_t Opened;
    };
    // COM1 exists but another program holds it; COM2 and COM7 are free.
    const Case cases[] = {{5, 2}, {40, 2}, {7, 7}, {2, 2}, {1, 2}};
    for (const Case& c : cases) {
        line.TakenByOthers = {1};
        MakeLink({1, 2, 7});
        EXPECT_FALSE(link->PortAvailable[1]);
        EXPECT_EQ(link->PortCount, 2);
        line.Events.clear();
        link->OpenPort(c.Asked);
        EXPECT_EQ(link->PortNumber, c.Opened) << c.Asked;
        EXPECT_TRUE(link->PortOpen) << c.Asked;
        // The first event shows that the unavailable port was not even tried.
        EXPECT_EQ(line.Events.front(), "open " + std::to_string(c.Opened)) << c.Asked;
    }
    EXPECT_TRUE(messages.Messages.empty());
}

TEST_F(SerialPortTest, ZeroOrNegativePortNumbersChangeNothing)
{
    OpenLink({2, 7});
    link->OpenPort(7);
    line.Events.clear();
    for (const int32_t n : {0, -3}) {
        link->OpenPort(n);
        // Stays at 7: unlike a missing port, a number below 1 does not lead to the lowest free
        // one.
        EXPECT_EQ(link->PortNumber, 7);
        EXPECT_TRUE(link->PortOpen);
    }
    EXPECT_TRUE(line.Events.empty());
    EXPECT_TRUE(messages.Messages.empty());
}

TEST_F(SerialPortTest, OpeningAppliesTheStoredLineThenRaisesDtrAndPurges)
{
    MakeLink({2});
    link->SetBaudRate(57600); // closed: stored only
    EXPECT_EQ(link->BaudRate, 57600u);
    EXPECT_TRUE(line.LinesSet.empty());
    link->SetActive(true);

    ASSERT_FALSE(line.LinesSet.empty());
    const LineSettings& applied = line.LinesSet.back();
    EXPECT_EQ(applied.BaudRate, 57600u);
    EXPECT_EQ(applied.ByteSize, 8);
    EXPECT_EQ(applied.Parity, 0);
    EXPECT_EQ(applied.StopBits, 2);
    // RTS stays as the driver has it.
    EXPECT_THAT(line.Events, ElementsAre("open 2", "dtr 1", "purge in"));
    EXPECT_TRUE(link->PortOpen);
    EXPECT_EQ(link->PortHandle, 102);

    // Each reopening closes first and discards what arrived.
    link->SetActive(true);
    EXPECT_THAT(line.Events,
                ElementsAre("open 2", "dtr 1", "purge in", "close", "open 2", "dtr 1", "purge in"));
}

TEST_F(SerialPortTest, ARefusedRateLeavesTheRateThePortRuns)
{
    // Answers a refused request with the rate already set, so BaudRate has to follow the line and
    // not the request.
    line.RatePolicy = [](uint32_t asked, uint32_t current) { return asked == 250000 ? current : asked; };
    OpenLink({2});
    link->SetBaudRate(19200);
    EXPECT_EQ(link->BaudRate, 19200u);
    link->SetBaudRate(250000);
    EXPECT_EQ(link->BaudRate, 19200u);
    EXPECT_EQ(line.Line.BaudRate, 19200u);
}

TEST_F(SerialPortTest, ScanPortsReleasesOurOwnPortAndCountsIt)
{
    OpenLink({3});
    ASSERT_TRUE(link->PortOpen);
    // Our own hold would make COM3 look taken, so it is closed before the probing. The scan does
    // not reopen it, but the port number stays.
    EXPECT_TRUE(link->ScanPorts());
    EXPECT_TRUE(link->PortAvailable[3]);
    EXPECT_FALSE(link->PortOpen);
    EXPECT_EQ(link->PortHandle, TZr_RS_Base::InvalidHandle);
    EXPECT_EQ(link->PortNumber, 3);
    EXPECT_TRUE(line.HeldByUs.empty());

    link->ClosePort();
    EXPECT_EQ(line.Count("close"), 1); // nothing left to close
}

TEST_F(SerialPortTest, APortTakenSinceTheScanStaysClosedWithoutAMessage)
{
    OpenLink({2});
    link->SetActive(false);
    // The last scan still counts COM2 as free, so opening it fails; no other port is taken in its
    // place.
    line.TakenByOthers = {2};
    link->SetActive(true);
    EXPECT_FALSE(link->PortOpen);
    EXPECT_EQ(link->PortHandle, TZr_RS_Base::InvalidHandle);
    EXPECT_EQ(link->PortNumber, 2);
    EXPECT_TRUE(messages.Messages.empty());
}

TEST_F(SerialPortTest, NoPortAtAllIsLeftToTheCallerToTellThenOpeningSaysSo)
{
    NoFreePort = 0;
    MakeUnscannedLink({});
    EXPECT_TRUE(line.Probes.empty());  // making the link probes nothing
    EXPECT_FALSE(link->TakeFirstFreePort());
    // One probe for each number from 1 to 32.
    EXPECT_EQ(line.Probes.size(), 32u);
    EXPECT_EQ(link->PortNumber, 0);
    EXPECT_EQ(link->FirstFreePort(), 0);
    EXPECT_EQ(NoFreePort, 1);
    EXPECT_TRUE(messages.Messages.empty());
    EXPECT_EQ(NoFreePortText(*link), Text(NoFreePortMessage));
    // The port number is 0, so there is nothing to open and nothing to report.
    link->SetActive(true);
    EXPECT_FALSE(link->PortOpen);
    EXPECT_TRUE(messages.Messages.empty());
    // A number above 0 with nothing available says so.
    link->OpenPort(4);
    EXPECT_THAT(messages.Texts(), ElementsAre(Text(NoFreePortMessage)));
    // Shared beyond this test, so the value must not be left for the next one.
    NoFreePort = 0;
}

// The command-line tool: no scan, so the port asked for is the only one opened, with no stand-in.
TEST_F(SerialPortTest, WithoutAScanOnlyThePortAskedForIsProbedAndOpened)
{
    MakeUnscannedLink({2, 5});
    EXPECT_TRUE(link->ProbePort(5));
    EXPECT_FALSE(link->ProbePort(7));
    EXPECT_FALSE(link->PortAvailable[7]);
    EXPECT_FALSE(link->ProbePort(0));
    EXPECT_FALSE(link->ProbePort(33));
    // Numbers outside 1 to 32 are turned down before the line is probed.
    EXPECT_EQ(line.Probes, (std::vector<int>{5, 7}));

    link->OpenPort(5);
    EXPECT_TRUE(link->PortOpen);
    EXPECT_EQ(line.Events.front(), "open 5");
    // COM2 exists, but without a scan the link does not fall back to it: COM7 is tried and fails,
    // and COM5 is no longer open.
    link->OpenPort(7);
    EXPECT_FALSE(link->PortOpen);
    EXPECT_EQ(link->PortNumber, 7);
    EXPECT_EQ(line.Events.back(), "open 7");
    EXPECT_EQ(line.Count("open 2"), 0);
    EXPECT_TRUE(messages.Messages.empty());
}

TEST_F(SerialPortTest, SettingsKeepThePortNumberUnderRS232)
{
    const TempFolder folder;
    const auto path = folder / "link.ini";
    WriteFileBytes(path, "[RS232]\r\nPort=9\r\n");
    TIniFile stored(path.string());
    MakeLink({4, 9}).LoadSettings(stored);
    EXPECT_EQ(link->PortNumber, 9);
    EXPECT_TRUE(link->PortOpen);

    // No entry: the lowest available port, written back on saving.
    WriteFileBytes(path, " \r\n");
    TIniFile ini(path.string());
    MakeLink({4, 9}).LoadSettings(ini);
    EXPECT_EQ(link->PortNumber, 4);
    EXPECT_TRUE(link->PortOpen);
    link->SaveSettings(ini);
    EXPECT_EQ(ReadFileBytes(path), " \r\n[RS232]\r\nPort=4\r\n");
}

} // namespace
