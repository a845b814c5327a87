#include "common/clock.h"
#include "platform/network_serial_device.h"
#include "platform/port_info.h"
#include "platform/port_names.h"
#include "platform/port_url.h"
#include "tests/support/scripted_telnet_peer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<uint8_t>;
using namespace telnet;

struct UrlCase {
    const char* Name;
    bool Parses;
    NetworkPortKind Kind = NetworkPortKind::Rfc2217;
    const char* Host = "";
    uint16_t Port = 0;
};

TEST(PortUrlTest, TakesNamesAddressesAndBracketedIpv6AndNothingElse)
{
    const UrlCase cases[] = {
        {"rfc2217://127.0.0.1:4001", true, NetworkPortKind::Rfc2217, "127.0.0.1", 4001},
        {"RFC2217://bench-7.plant.local:2217/", true, NetworkPortKind::Rfc2217, "bench-7.plant.local", 2217},
        {"socket://[::1]:65535", true, NetworkPortKind::RawSocket, "::1", 65535},
        {"socket://[fe80::1:2]:1", true, NetworkPortKind::RawSocket, "fe80::1:2", 1},
        {"socket://::1:4001", false},           // IPv6 without brackets
        {"rfc2217://host", false},              // no port
        {"rfc2217://host:0", false},
        {"rfc2217://host:65536", false},
        {"rfc2217://host:40x1", false},
        {"rfc2217://:4001", false},
        {"rfc2217://ho st:4001", false},
        {"rfc2217://host;reboot:4001", false},  // a name is data, never a command
        {"rfc2217://-host:4001", false},
        {"socket://[]:4001", false},
        {"socket://[::1]/x:4001", false},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(IsNetworkPortName(c.Name));
        const auto address = ParseNetworkPortName(c.Name);
        ASSERT_EQ(address.has_value(), c.Parses);
        if (!c.Parses)
            continue;
        EXPECT_EQ(address->Kind, c.Kind);
        EXPECT_EQ(address->Host, c.Host);
        EXPECT_EQ(address->Port, c.Port);
    }
    EXPECT_FALSE(IsNetworkPortName("/dev/ttyUSB0"));
    EXPECT_FALSE(IsNetworkPortName("COM3"));
    // A URL of another scheme is meant as a network port, never taken for a device path.
    for (const auto& [name, scheme] : {std::pair{"tcp://host:4001", "tcp"}, std::pair{"TELNET://h:1", "TELNET"},
                                       std::pair{"/dev/ttyUSB0", ""}, std::pair{"://x", ""}, std::pair{"a b://x", ""}}) {
        EXPECT_EQ(UrlScheme(name), scheme) << name;
        const auto problem = NetworkPortProblem(name);
        EXPECT_EQ(problem && problem->Kind == PortProblemKind::UnknownScheme, *scheme != '\0') << name;
    }
    EXPECT_EQ(NetworkAddressText(*ParseNetworkPortName("socket://[::1]:7")), "[::1]:7");
}

TEST(TelnetStreamTest, CommandsCutAnywhereBetweenPiecesAreNeverData)
{
    // A B, NOP, C, a COM-PORT notice with an escaped 0xFF inside, D, WILL ECHO, E, a doubled 0xFF.
    const Bytes wire = {'A', 'B', IAC, 241, 'C', IAC, SB, ComPortOption, 107, IAC, IAC, IAC, SE,
                        'D', IAC, WILL, EchoOption, 'E', IAC, IAC};
    // Cutting the 20 bytes at each place from 0 to 20 splits every command at least once in its
    // middle, so the decoder must carry its state from one Feed to the next. At both ends one of
    // the two pieces is empty.
    for (size_t cut = 0; cut <= wire.size(); ++cut) {
        SCOPED_TRACE(cut);
        TelnetDecoder decoder;
        Bytes data;
        std::vector<TelnetCommand> commands;
        decoder.Feed(wire.data(), cut, data, commands);
        decoder.Feed(wire.data() + cut, wire.size() - cut, data, commands);
        EXPECT_EQ(std::string(data.begin(), data.end()), "ABCDE\xFF");
        // NOP, the notice and WILL ECHO, in wire order. The assertion also guards the indexing
        // below.
        ASSERT_EQ(commands.size(), 3u);
        EXPECT_EQ(commands[1].What, TelnetCommand::Kind::Subnegotiation);
        // The payload leaves out the option byte and holds the doubled 0xFF once.
        EXPECT_THAT(commands[1].Payload, ElementsAreArray(Bytes{107, IAC}));
        EXPECT_EQ(commands[2].Verb, WILL);
        EXPECT_EQ(commands[2].Option, EchoOption);
    }
}

class NetworkPortTest : public ::testing::Test {
protected:
    // The port table is shared by the whole process. false empties it, so port 1 has no path until
    // Open sets one; TearDown puts the default table back for other tests.
    void SetUp() override { ResetPortPaths(false); }
    void TearDown() override { ResetPortPaths(true); }

    // Opens port 1 named by the URL through the scripted peer.
    bool Open(const std::string& url = "rfc2217://127.0.0.1:4001")
    {
        SetPortPath(1, url);
        return device->Open(1);
    }

    // What the port sent after the bytes already looked at.
    Bytes SentSince(size_t from) const { return Bytes(peer.Wire.begin() + static_cast<std::ptrdiff_t>(from), peer.Wire.end()); }

    // Looks only at notes already fetched by TakeNotes, so call that first.
    std::vector<std::string> Told(PortNote::Kind kind)
    {
        std::vector<std::string> texts;
        for (const PortNote& note : notes)
            if (note.What == kind)
                texts.push_back(note.Text);
        return texts;
    }

    // Fetching takes the notes out of the device; adding them here lets a test count over several
    // openings.
    void TakeNotes()
    {
        for (PortNote& note : device->TakeNotes())
            notes.push_back(std::move(note));
    }

    std::string TraceText()
    {
        TakeNotes();
        std::string text;
        for (const std::string& line : Told(PortNote::Kind::Trace))
            text += line + "\n";
        return text;
    }

    // The order of these members matters: the peer uses the clock and the device uses the peer's
    // link. Destruction runs backwards, so the device goes before what it depends on.
    VirtualClock clock{1000};
    ScopedClock scopedClock{clock};
    ScriptedTelnetPeer peer{clock};
    std::unique_ptr<SerialDevice> device = CreateNetworkSerialDevice(peer.Link());
    std::vector<PortNote> notes;
};

TEST_F(NetworkPortTest, EveryFfIsDoubledOnTheWayOutAndSingledOnTheWayIn)
{
    ASSERT_TRUE(Open());
    const Bytes page(64, 0xFF);
    const size_t before = peer.Wire.size();
    const size_t dataBefore = peer.Data.size();
    ASSERT_EQ(device->Write(page.data(), page.size()), 64);
    EXPECT_EQ(SentSince(before), Bytes(128, 0xFF));
    EXPECT_THAT(Bytes(peer.Data.begin() + static_cast<std::ptrdiff_t>(dataBefore), peer.Data.end()), ElementsAreArray(page));

    // Six bytes on the wire, four to the reader: the four 0xFF make two.
    peer.Push({0x05, IAC, IAC, IAC, IAC, 0x06});
    Bytes got(8);
    ASSERT_TRUE(device->WaitReadable(10));
    ASSERT_EQ(device->Read(got.data(), got.size()), 4);
    got.resize(4);
    EXPECT_THAT(got, ElementsAreArray(Bytes{0x05, 0xFF, 0xFF, 0x06}));
}

TEST_F(NetworkPortTest, CommandsBetweenDataBytesAreAnsweredAndNeverRead)
{
    ASSERT_TRUE(Open());
    const size_t before = peer.Wire.size();
    // NOP and the COM-PORT notice ask for no answer. WILL 24 offers an option and is the one
    // command here that gets a reply.
    peer.Push({'a', IAC, 241, 'b', IAC, WILL, 24, 'c', IAC, SB, ComPortOption, 107, 0x30, IAC, SE, 'd'});
    Bytes got;
    uint8_t byte = 0;
    while (device->WaitReadable(5) && device->Read(&byte, 1) == 1)
        got.push_back(byte);
    EXPECT_EQ(std::string(got.begin(), got.end()), "abcd");
    // An option it does not want is declined, once.
    EXPECT_THAT(SentSince(before), ElementsAreArray(Bytes{IAC, DONT, 24}));
}

TEST_F(NetworkPortTest, TheServersOptionsAreAnsweredAndTheLineIsSetOnItsPort)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(peer.Commands.size(), 7u);  // the five asked, DONT ECHO and the question of the rate
    ASSERT_TRUE(device->SetLine({76800, 8, EvenParity, TwoStopBits}));
    LineSettings line;
    ASSERT_TRUE(device->GetLine(line));
    EXPECT_EQ(line.BaudRate, 76800u);
    EXPECT_EQ(peer.RateNow, 76800u);
    const std::string trace = TraceText();
    EXPECT_THAT(trace, HasSubstr("telnet server: DO COM-PORT-OPTION"));
    EXPECT_THAT(trace, HasSubstr("rfc2217 asked: SET-BAUDRATE 76800"));
    EXPECT_THAT(trace, HasSubstr("rfc2217 asked: SET-PARITY 3"));
    EXPECT_THAT(trace, HasSubstr("rfc2217 server: SET-BAUDRATE 76800"));
    // Only a change goes out again.
    const size_t before = peer.Wire.size();
    // Rate, size and parity are as before, so one command goes out: 4 sets the stop size, and 1 is
    // one stop bit.
    ASSERT_TRUE(device->SetLine({76800, 8, EvenParity, OneStopBit}));
    EXPECT_THAT(SentSince(before), ElementsAreArray(Bytes{IAC, SB, ComPortOption, 4, 1, IAC, SE}));
}

TEST_F(NetworkPortTest, ModemLinesAndPurgesGoToTheServerAndWaitForNothing)
{
    // The server stays silent on these commands, so a port that waited for an answer would move
    // the virtual clock and fail the check against start.
    peer.Unanswered = {ComPortCommand::SetControl};
    ASSERT_TRUE(Open());
    const uint32_t start = clock.Now;
    const size_t before = peer.Wire.size();
    // By RFC 2217, command 5 sets control lines (8 is DTR on, 11 RTS on, 12 RTS off) and command
    // 12 purges (1 the receive buffer, 2 the transmit buffer).
    device->SetDTR(true);
    device->SetRTS(true);
    device->SetRTS(false);
    device->PurgeInput();
    device->PurgeOutput();
    const uint8_t data = 0x42;
    ASSERT_EQ(device->Write(&data, 1), 1);
    EXPECT_EQ(clock.Now, start);
    // In stream order, in one piece with the data.
    EXPECT_THAT(SentSince(before),
                ElementsAreArray(Bytes{IAC, SB, 44, 5, 8, IAC, SE, IAC, SB, 44, 5, 11, IAC, SE, IAC, SB, 44, 5, 12, IAC,
                                       SE, IAC, SB, 44, 12, 1, IAC, SE, IAC, SB, 44, 12, 2, IAC, SE, 0x42}));
}

TEST_F(NetworkPortTest, ARefusedOptionIsToldOnceAndTheLineGoesOn)
{
    peer.RefuseComPort = true;
    // The same device opens twice, and the notes of both rounds are counted together at the end.
    for (int open = 0; open < 2; ++open) {
        ASSERT_TRUE(Open());
        const size_t before = peer.Wire.size();
        ASSERT_TRUE(device->SetLine({57600, 8, NoParity, TwoStopBits}));
        EXPECT_EQ(peer.Wire.size(), before);  // nothing asked of a server that said no
        // Without the option the modem line cannot be passed on either, so the frame is all that
        // goes out.
        device->SetRTS(true);
        const Bytes frame = {0x06, 0xF4, 0x01, 0x00, 0x00, 0x05};
        EXPECT_EQ(device->Write(frame.data(), frame.size()), 6);
        EXPECT_THAT(SentSince(before), ElementsAreArray(frame));
        TakeNotes();
    }
    EXPECT_EQ(Told(PortNote::Kind::ComPortRefused).size(), 1u);
}

TEST_F(NetworkPortTest, ASettingTheServerKeepsIsToldOnceAndARefusedRateShows)
{
    // Whatever is asked, the server answers parity 1, which is none, and 115200 baud.
    peer.Kept = {{ComPortCommand::SetParity, 1}, {ComPortCommand::SetBaudRate, 115200}};
    ASSERT_TRUE(Open());
    ASSERT_TRUE(device->SetLine({57600, 8, EvenParity, OneStopBit}));
    LineSettings line;
    ASSERT_TRUE(device->GetLine(line));
    EXPECT_EQ(line.BaudRate, 115200u);
    ASSERT_TRUE(device->SetLine({57600, 8, OddParity, OneStopBit}));
    device->WaitReadable(5);
    TakeNotes();
    const auto kept = std::count_if(notes.begin(), notes.end(),
                                    [](const PortNote& n) { return n.What == PortNote::Kind::SettingKept; });
    EXPECT_EQ(kept, 1);
}

// The round trip is timed on the server's answer to a question, not on its greeting.
TEST_F(NetworkPortTest, ASlowServersRoundTripIsMeasuredAndAdded)
{
    struct Case {
        uint32_t DelayMs;
    };
    for (const Case c : {Case{0}, Case{50}, Case{120}}) {
        SCOPED_TRACE(c.DelayMs);
        // Set before Open, since the round trip is measured while connecting.
        peer.AnswerDelayMs = c.DelayMs;
        ASSERT_TRUE(Open());
        EXPECT_EQ(device->AddedReplyMs(), c.DelayMs);
        EXPECT_THAT(TraceText(), HasSubstr("round trip " + std::to_string(c.DelayMs) + " ms measured at connection; " +
                                           std::to_string(c.DelayMs) + " ms added to each reply time-out"));
        notes.clear();
    }
}

// A download's own clock times its port, whatever the program's clock says.
TEST_F(NetworkPortTest, TheRoundTripIsTimedOnTheClockTheDownloadGivesIt)
{
    VirtualClock program{5000};
    const ScopedClock standingStill(program);
    device->UseClock(&clock);
    peer.AnswerDelayMs = 50;
    ASSERT_TRUE(Open());
    EXPECT_EQ(device->AddedReplyMs(), 50u);
}

TEST_F(NetworkPortTest, AServerThatTurnsUsAwayIsAPortInUseInItsOwnWords)
{
    const std::string words = "Port already in use\r\n";
    peer.TurnAwayWords.assign(words.begin(), words.end());
    EXPECT_FALSE(Open());
    EXPECT_EQ(device->LastProblem().Kind, PortProblemKind::Held);
    EXPECT_EQ(device->LastProblem().SystemText, "Port already in use");
}

TEST_F(NetworkPortTest, ARefusedConnectionAndALostOneAreTold)
{
    peer.RefuseConnection = true;
    EXPECT_FALSE(Open());
    EXPECT_EQ(device->LastProblem().Kind, PortProblemKind::Unreachable);
    EXPECT_EQ(device->LastProblem().SystemText, "Connection refused");

    peer.RefuseConnection = false;
    ASSERT_TRUE(Open());
    peer.Push({0x42});
    peer.CloseConnection();
    uint8_t byte = 0;
    EXPECT_TRUE(device->WaitReadable(5));
    EXPECT_EQ(device->Read(&byte, 1), 1);  // what came before the end is still read
    EXPECT_EQ(device->Read(&byte, 1), -1);
    EXPECT_EQ(device->Write(&byte, 1), -1);
}

TEST_F(NetworkPortTest, ARawPortSendsBytesAsTheyAreAndSaysTheLineIsTheServers)
{
    ASSERT_TRUE(Open("socket://127.0.0.1:4002"));
    const size_t before = peer.Wire.size();
    // No telnet here, so 0xFF is not doubled: three bytes stay three.
    const Bytes frame = {0xFF, 0x01, 0xFF};
    ASSERT_EQ(device->Write(frame.data(), frame.size()), 3);
    EXPECT_THAT(SentSince(before), ElementsAreArray(frame));
    // The call succeeds but puts nothing on the wire. A note tells instead that the line settings
    // are the server's.
    ASSERT_TRUE(device->SetLine({19200, 8, NoParity, TwoStopBits}));
    EXPECT_EQ(peer.Wire.size(), before + 3);
    TakeNotes();
    EXPECT_EQ(Told(PortNote::Kind::SettingsOfServer).size(), 1u);
}

TEST_F(NetworkPortTest, AnAddressThatDoesNotParseIsNeitherProbedNorOpened)
{
    SetPortPath(1, "rfc2217://no port here");
    EXPECT_FALSE(device->Probe(1));
    EXPECT_EQ(device->LastProblem().Kind, PortProblemKind::BadAddress);
    EXPECT_FALSE(device->Open(1));
    SetPortPath(1, "rfc2217://127.0.0.1:4001");
    EXPECT_TRUE(device->Probe(1));
    // Neither Probe sent a byte: a good address is accepted without talking to the server.
    EXPECT_TRUE(peer.Wire.empty());
}

} // namespace
