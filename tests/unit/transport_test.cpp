/*
 * Drives a serial link over a scripted port and a controllable clock, checking how requests are
 * framed, how long replies are awaited and which failures are retried. A test queues replies in
 * line.Responses, builds a request, runs it through TransactOnce for one attempt or Transact for
 * the retrying path, and compares the error text, elapsed time and recorded writes. Errors arrive
 * as exceptions, which FailureOf turns into text so that success equals an empty string. Link
 * settings, queued replies and unread bytes persist between exchanges, so tests with several rows
 * set or clear what the next row depends on.
 */
#include "common/link_error.h"
#include "common/pump.h"
#include "link/frame_trace.h"
#include "platform/menu_item.h"
#include "tests/support/scripted_link.h"

#include <gmock/gmock.h>

#include <numeric>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using Bytes = std::vector<uint8_t>;

// Both replies are six bytes: the first is the frame length, 0xF4 is address 244, and the last
// brings the total to a multiple of 256. GoodReply adds up to 6 + 244 + 1 + 0 + 0 + 5 = 256.
// BusyReply has 0xFF in its fifth byte and adds up to 512, so it passes the sum test and fails for
// being busy, not for being damaged.
const Bytes GoodReply = {0x06, 0xF4, 0x01, 0x00, 0x00, 0x05};
const Bytes BusyReply = {0x06, 0xF4, 0x01, 0x00, 0xFF, 0x06};

// The status number becomes part of the expected text, so an exchange that fails with another
// status does not match.
std::string ExchangeError(int status) { return Text(ExchangeErrorMessage, {{"status", status}}); }

// The reply's bytes from index on land delay ms after the ones before.
ScriptedSerial::Response Delayed(const Bytes& bytes, size_t index, uint32_t delay)
{
    ScriptedSerial::Response response = ScriptedSerial::Bytes(bytes);
    // The whole tail gets the same arrival time, so the delayed bytes land together and not one
    // delay after another. An index at or past the end leaves the response unchanged.
    for (size_t i = index; i < response.size(); ++i)
        response[i].At = delay;
    return response;
}

class TransportTest : public ScriptedLinkTest {
protected:
    void SetUp() override { OpenLink(); }

    // Prepares a request to address 244 with payload bytes 0, 1, 2 and so on, and sends nothing.
    // In the default layout five header bytes and the sum surround the payload, so 33 payload
    // bytes make a frame of 39.
    void BuildRequest(int payload = 0)
    {
        link->BeginRequest(244, 1);
        for (int i = 0; i < payload; ++i)
            link->PutByte(static_cast<uint8_t>(i));
    }

    // The message of the link error that op raises; empty when it raises none.
    template <typename Op> std::string FailureOf(Op op)
    {
        // An exception that is not a LinkError passes through and fails the test, so an unexpected
        // kind of error cannot be mistaken for a message.
        try {
            op();
        } catch (const LinkError& e) {
            return e.what();
        }
        return {};
    }

    // Makes a single attempt, without the pauses and repeats of Transact, so the clock shows the
    // cost of one time-out. The request built last can be sent again without rebuilding it.
    std::string ExchangeOnce()
    {
        return FailureOf([this] { link->TransactOnce(); });
    }
};

struct AllowanceCase {
    uint32_t BaudRate;
    int Payload;
    // Expected wait for the first reply byte with ReplyTimeout at 100. For 19200 baud and 33
    // payload bytes it is 100 + 0.5 x (39 - 1) = 119, and 131 when the port adds 12.
    uint32_t Allowance;
    uint32_t AddedMs = 0;  // the port's own addition: a network's round trip
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AllowanceCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const AllowanceCase& c, std::ostream* os)
{
    *os << c.BaudRate << " baud, " << c.Payload << " payload bytes, " << c.AddedMs << " ms added";
}

class FirstByteAllowanceTest : public TransportTest, public ::testing::WithParamInterface<AllowanceCase> {};

TEST_P(FirstByteAllowanceTest, AByteReadAtTheFirstPollPastTheAllowanceIsTaken)
{
    const AllowanceCase c = GetParam();
    line.AddedReplyMs = c.AddedMs;
    link->SetBaudRate(c.BaudRate);
    link->ReplyTimeout = 100;
    BuildRequest(c.Payload);

    // The limit is tried from both sides. With an allowance of 102, a byte landing at 103 is taken
    // by the poll at 103; one landing at 104 is missed, and that exchange also ends at 103.
    line.Responses.push_back(ScriptedSerial::Bytes(GoodReply, c.Allowance + 1));
    uint32_t start = clock.Now;
    EXPECT_EQ(ExchangeOnce(), "");
    EXPECT_EQ(clock.Now - start, c.Allowance + 1);

    line.Responses.push_back(ScriptedSerial::Bytes(GoodReply, c.Allowance + 2));
    start = clock.Now;
    EXPECT_EQ(ExchangeOnce(), Text(NoLinkMessage));
    EXPECT_EQ(clock.Now - start, c.Allowance + 1);
}

// 9600 / rate x (frame length - 1) ms on top of ReplyTimeout, halves to even (2.5 -> 2), and
// what the port adds.
INSTANTIATE_TEST_SUITE_P(Rates, FirstByteAllowanceTest,
                         ::testing::Values(AllowanceCase{19200, 0, 102}, AllowanceCase{19200, 33, 119},
                                           AllowanceCase{115200, 0, 100}, AllowanceCase{115200, 0, 150, 50},
                                           AllowanceCase{19200, 33, 131, 12}),
                         [](const auto& info) {
                             // Test names must be unique and free of blanks and punctuation.
                             // AddedMs is part of the name because two pairs of rows share both
                             // baud rate and payload.
                             return std::to_string(info.param.BaudRate) + "baud_" +
                                    std::to_string(info.param.Payload) + "bytes_" +
                                    std::to_string(info.param.AddedMs) + "added";
                         });

TEST_F(TransportTest, ALengthBelowTheLayoutsMinimumFailsWithoutReadingFurther)
{
    struct Case {
        bool ShortHeader;
        bool LongLength;
        Bytes Sent;
        std::string Message;
        size_t Unread;
    };
    // The shortest whole frame is 6 bytes in the plain layout, 4 with a short header and 7 with a
    // two-byte length, so lengths 5, 0, 3 and 6 are too small. The two-byte length has its low
    // byte first: 0x01, 0x08 is 0x0801, or 2049. Unread is what remains after the length itself:
    // six bytes sent with a two-byte length leave four.
    const Case cases[] = {
        {false, false, {0x05, 0xF4, 0x01, 0x00, 0x06}, Text(NoLinkMessage), 4},
        {false, false, {0x00, 0xF4, 0x01, 0x00, 0x00, 0x05}, Text(NoLinkMessage), 5},
        {true, false, {0x03, 0xF4, 0x09}, Text(NoLinkMessage), 2},
        {false, true, {0x06, 0x00, 0xF4, 0x01, 0x00, 0x05}, Text(NoLinkMessage), 4},
        // More than the reply area holds: refused before a byte lands past it.
        {false, true, {0x01, 0x08, 0xF4, 0x01, 0x00, 0x00}, Text(ReplyTooLongMessage), 4},
    };
    for (const Case& c : cases) {
        link->ShortHeader = c.ShortHeader;
        link->LongLength = c.LongLength;
        BuildRequest();
        line.Responses.push_back(ScriptedSerial::Bytes(c.Sent));
        const uint32_t start = clock.Now;
        EXPECT_EQ(ExchangeOnce(), c.Message);
        // The clock must not move: a bad length is refused as soon as it is read, without waiting
        // for further bytes.
        EXPECT_EQ(clock.Now, start);
        // The count is exact because sending a request discards whatever the row before left
        // unread.
        EXPECT_EQ(line.Incoming.size(), c.Unread);
    }
}

TEST_F(TransportTest, EachLaterByteHasByteTimeout)
{
    struct Case {
        bool LongLength;
        Bytes Reply;
        size_t LateIndex;
        uint32_t Delay;
        std::string Message; // "" when the reply is taken
    };
    const Bytes longReply = {0x07, 0x00, 0xF4, 0x01, 0x00, 0x00, 0x04};
    // ByteTimeout is at its default of 200, and the poll at 201 still takes a byte, so a delay of
    // 201 passes and 202 fails. The rows apply the limit to the byte after the length, to the
    // closing sum byte and to the high byte of a two-byte length.
    const Case cases[] = {
        {false, GoodReply, 1, 201, ""},
        {false, GoodReply, 1, 202, Text(ByteDelayMessage)},
        {false, GoodReply, 5, 202, Text(ByteDelayMessage)},
        {true, longReply, 1, 202, Text(ByteDelayMessage)},
    };
    for (const Case& c : cases) {
        line.Incoming.clear(); // the tail of the last late reply
        link->LongLength = c.LongLength;
        BuildRequest();
        line.Responses.push_back(Delayed(c.Reply, c.LateIndex, c.Delay));
        const uint32_t start = clock.Now;
        EXPECT_EQ(ExchangeOnce(), c.Message) << c.LateIndex << " +" << c.Delay;
        // Both outcomes end at the same poll: the byte is either read at 201 ms or given up at 201
        // ms.
        EXPECT_EQ(clock.Now - start, 201u);
    }
}

TEST_F(TransportTest, RepliesAreTestedForSumHeaderAndBusy)
{
    struct Case {
        bool ShortHeader;
        bool LongLength;
        Bytes Reply;
        std::string Message;
    };
    // The first row adds up to 257 and fails with status 0. The next four have a valid sum but a
    // zeroed header, and their status is the frame length less 2: 4, 2, 5 and 5. The row with both
    // flags set gives the same result as the two-byte length alone, so that layout overrides the
    // short header.
    const Case cases[] = {
        {false, false, {0x06, 0xF4, 0x01, 0x00, 0x00, 0x06}, ExchangeError(0)},
        {false, false, {0x06, 0x00, 0x00, 0x00, 0x00, 0xFA}, ExchangeError(4)},
        {true, false, {0x04, 0x00, 0x00, 0xFC}, ExchangeError(2)},
        {false, true, {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF9}, ExchangeError(5)},
        {true, true, {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF9}, ExchangeError(5)},
        {false, false, BusyReply, Text(DeviceBusyMessage)},
    };
    for (const Case& c : cases) {
        link->ShortHeader = c.ShortHeader;
        link->LongLength = c.LongLength;
        // 42 lies beyond these short frames, so finding it afterwards shows that a failed exchange
        // left ReadIndex alone.
        link->ReadIndex = 42;
        BuildRequest();
        line.Responses.push_back(ScriptedSerial::Bytes(c.Reply));
        EXPECT_EQ(ExchangeOnce(), c.Message);
        EXPECT_EQ(link->ReadIndex, 42);
    }
}

TEST_F(TransportTest, TransactMakesThreeAttemptsFiftyMsApart)
{
    struct Case {
        uint8_t PortType;
        std::vector<uint32_t> Sleeps;
    };
    // Port type 1 pauses 2 ms once, ahead of the first attempt. The 50 ms pauses lie between
    // attempts, so three attempts have two of them and none follows the last.
    const Case cases[] = {{0, {50, 50}}, {1, {2, 50, 50}}};
    for (const Case& c : cases) {
        link->SetPortType(c.PortType);
        link->ReadIndex = 42;
        line.Writes.clear();
        clock.Sleeps.clear();
        // One reply more than the three attempts need: a fourth attempt would get an answer and
        // show up in Writes. The spare is cleared at the end of the row.
        for (int i = 0; i < 4; ++i)
            line.Responses.push_back(ScriptedSerial::Bytes(BusyReply));
        BuildRequest();
        EXPECT_EQ(FailureOf([this] { link->Transact(); }), Text(DeviceBusyMessage));
        EXPECT_EQ(clock.Sleeps, c.Sleeps);
        ASSERT_EQ(line.Writes.size(), 3u);
        // The sum byte is 256 - (6 + 244 + 1 + 0 + 1) = 4. Retries must repeat the frame byte for
        // byte, so completing it for one attempt must not alter what the next one sends.
        EXPECT_THAT(line.Writes[0], ElementsAre(0x06, 0xF4, 0x01, 0x00, 0x01, 0x04));
        EXPECT_EQ(line.Writes[1], line.Writes[0]);
        EXPECT_EQ(line.Writes[2], line.Writes[0]);
        EXPECT_EQ(link->ReadIndex, 42);
        line.Responses.clear();
    }
}

TEST_F(TransportTest, ASuccessAfterTwoFailuresSetsReadIndexToThePayload)
{
    struct Case {
        bool ShortHeader;
        bool LongLength;
        Bytes Reply;
        int32_t ReadIndex;
    };
    // ReadIndex points just past the header. These replies carry no payload, so that is the place
    // of the sum byte, the frame length less 1: 5, 3 and 6.
    const Case cases[] = {
        {false, false, GoodReply, 5},
        {true, false, {0x04, 0xF4, 0x00, 0x08}, 3},
        {false, true, {0x07, 0x00, 0xF4, 0x01, 0x00, 0x00, 0x04}, 6},
        {true, true, {0x07, 0x00, 0xF4, 0x01, 0x00, 0x00, 0x04}, 6},
    };
    for (const Case& c : cases) {
        link->ShortHeader = c.ShortHeader;
        link->LongLength = c.LongLength;
        // A too-short reply leaves its tail in the port: the next send discards it.
        line.Responses.push_back(ScriptedSerial::Bytes({0x01, 0xF4, 0x01, 0x00}));
        // An empty response lets the second attempt time out, which leaves the success to the
        // third and last one.
        line.Responses.push_back({});
        line.Responses.push_back(ScriptedSerial::Bytes(c.Reply));
        BuildRequest();
        EXPECT_EQ(FailureOf([this] { link->Transact(); }), "");
        EXPECT_EQ(link->ReadIndex, c.ReadIndex);
        EXPECT_EQ(Reply(static_cast<int>(c.Reply.size())), c.Reply);
    }
}

TEST_F(TransportTest, RS485EchoIsReadAndDroppedInsideTheRtsWindow)
{
    link->SetPortType(2);
    line.Echo = true;
    line.Events.clear();
    line.Responses.push_back(ScriptedSerial::Bytes(GoodReply, 3));
    link->SendCommand(244, 1);
    // RTS goes up before anything is purged or written and comes down after the write, which
    // leaves the shared line to the device for its reply.
    EXPECT_THAT(line.Events, ElementsAre("rts 1", "purge in", "purge out", "write 6", "rts 0"));
    // The echo came in through the same port ahead of the reply, yet only the device's frame is
    // kept.
    EXPECT_EQ(Reply(6), GoodReply);
    EXPECT_EQ(link->ReadIndex, 5);
    EXPECT_EQ(clock.Sleeps, std::vector<uint32_t>{2});

    // The device stays silent: every attempt still drops RTS after its echo.
    line.Events.clear();
    EXPECT_EQ(FailureOf([this] { link->SendCommand(244, 1); }), Text(NoLinkMessage));
    // Rises and falls must match even when attempts fail: RTS left up would keep the bus occupied
    // for the other devices on it.
    EXPECT_EQ(line.Count("rts 1"), 3);
    EXPECT_EQ(line.Count("rts 0"), 3);
    EXPECT_EQ(line.Events.back(), "rts 0");
}

TEST_F(TransportTest, A256ByteRequestIsWrittenWhole)
{
    // Five header bytes, 250 payload bytes and the sum make 256, which wraps to 0 in the one-byte
    // length. The write must therefore not take its size from that byte. Payload byte i sits at
    // index 5 + i, so value 249 is at 254.
    BuildRequest(250);
    line.Responses.push_back(ScriptedSerial::Bytes(GoodReply));
    link->Transact();
    ASSERT_EQ(line.Writes.size(), 1u);
    ASSERT_EQ(line.Writes[0].size(), 256u);
    EXPECT_EQ(line.Writes[0][0], 0x00);
    EXPECT_EQ(line.Writes[0][254], 249); // the last payload byte, just before the sum
    EXPECT_EQ(std::accumulate(line.Writes[0].begin(), line.Writes[0].end(), 0u) % 256, 0u);
}

TEST_F(TransportTest, AGonePortEndsTheExchangeAtOnceAsPortLostAndIsClosed)
{
    // BeforeTheWrite lets no byte out, UnderTheReply takes the port away once the request is
    // recorded, and Closed is a port shut with SetActive before the exchange starts.
    enum class Gone { BeforeTheWrite, UnderTheReply, Closed };
    struct Case {
        const char* Name;
        uint8_t PortType;
        Gone When;
        size_t Writes;     // the request went out once, never again
        uint32_t Elapsed;  // the turn-around pause only: no reply wait, no retry round
    };
    const Case cases[] = {
        {"vanished", 0, Gone::BeforeTheWrite, 0, 0},
        {"vanished under the reply", 0, Gone::UnderTheReply, 1, 0},
        {"vanished under the echo", 2, Gone::UnderTheReply, 1, 2},
        {"closed", 0, Gone::Closed, 0, 0},
        {"closed with echo", 2, Gone::Closed, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The row before ended with its port closed, so it is opened again. Vanished has to be
        // false by now, which the end of the loop body sees to.
        OpenLink();
        link->SetPortType(c.PortType);
        line.Echo = false;
        line.Writes.clear();
        if (c.When == Gone::Closed)
            link->SetActive(false);
        if (c.When == Gone::BeforeTheWrite)
            line.Vanished = true;
        // The link runs the message pump while it waits, which gives the test a place inside the
        // exchange to remove the port. The check on Writes holds that back until the request is
        // out. The lambda refers to the loop variable, so it is replaced in each round and taken
        // out after the loop.
        SetMessagePump([&] {
            if (c.When == Gone::UnderTheReply && !line.Writes.empty())
                line.Vanished = true;
        });
        BuildRequest();
        const uint32_t start = clock.Now;
        try {
            link->Transact();
            ADD_FAILURE() << "the exchange succeeded";
        } catch (const PortLostError& e) {
            // The type is part of the test: an exception that is not a PortLostError leaves the
            // body and fails it, and a normal return is reported above.
            EXPECT_EQ(e.what(), PortLostText(*link));
        }
        EXPECT_THAT(PortLostText(*link), ::testing::HasSubstr("COM" + std::to_string(link->PortNumber) + " ("));
        // Besides the port number, the message must contain the Russian words for "not completely
        // written".
        EXPECT_THAT(PortLostText(*link), ::testing::HasSubstr("записанным не полностью"));
        EXPECT_EQ(clock.Now - start, c.Elapsed);
        EXPECT_EQ(line.Writes.size(), c.Writes);
        EXPECT_FALSE(link->PortOpen);
        line.Vanished = false;
    }
    SetMessagePump({});
}

TEST_F(TransportTest, AWriteTheLineDoesNotTakeFailsTheRoundAndIsRetried)
{
    // One stalled write costs one attempt and the next goes through. The stalled one is not
    // entered in Writes, which therefore holds a single frame. Unlike a lost port, a stall leaves
    // the port open.
    line.StalledWrites = 1;
    line.Responses.push_back(ScriptedSerial::Bytes(GoodReply));
    BuildRequest();
    link->Transact();
    EXPECT_EQ(line.Count("write stalled"), 1);
    EXPECT_EQ(line.Writes.size(), 1u);
    EXPECT_TRUE(link->PortOpen);

    line.StalledWrites = 1;
    BuildRequest();
    EXPECT_EQ(ExchangeOnce(), Text(WriteStalledMessage));
}

// What lands after its time-out is heard before anything discards it: in the pause before the
// next attempt, or before the next request's purge. The trace shows its bytes and how late they
// were seen; only a whole reply counts as the device heard late.
TEST_F(TransportTest, AReplyAfterItsTimeOutIsTracedWithHowLateItCame)
{
    struct Case {
        const char* Name;
        ScriptedSerial::Response First;  // to the first request
        bool Once;                       // one attempt, the next request 300 ms later
        // Counted from the time-out at 101 ms to the moment the link looks, not to the arrival of
        // the bytes. A reply landing at 121 is seen after the 50 ms retry pause and counts as 50;
        // one landing at 250 is seen after the 300 ms advance and counts as 300.
        std::optional<uint32_t> LateMs;  // what the link keeps
        const char* Traced;              // nullptr: nothing late traced
    };
    const Bytes badSum = {0x06, 0xF4, 0x01, 0x00, 0x00, 0x06};
    // 115200 baud, ReplyTimeout 100: the first poll past the allowance, at 101 ms, times out.
    const Case cases[] = {
        {"a reply 20 ms late, heard in the retry pause", ScriptedSerial::Bytes(GoodReply, 121), false, 50,
         "<- 06 F4 01 00 00 05  "},
        {"a reply heard before the next request", ScriptedSerial::Bytes(GoodReply, 250), true, 300,
         "<- 06 F4 01 00 00 05  "},
        {"a bad sum is no reply", ScriptedSerial::Bytes(badSum, 121), false, std::nullopt, "<- 06 F4 01 00 00 06  "},
        {"a reply in time", ScriptedSerial::Bytes(GoodReply, 100), false, std::nullopt, nullptr},
    };
    link->ReplyTimeout = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ostringstream traced;
        link->Trace = std::make_shared<FrameTrace>(traced);
        link->LateReplyMs.reset();
        // The first reply belongs to the request that times out; the second lets the following
        // request succeed.
        line.Responses = {c.First, ScriptedSerial::Bytes(GoodReply)};
        BuildRequest();
        if (c.Once) {
            EXPECT_EQ(ExchangeOnce(), Text(NoLinkMessage));
            clock.Advance(300);
            BuildRequest();
            EXPECT_EQ(ExchangeOnce(), "");
        } else {
            EXPECT_EQ(FailureOf([this] { link->Transact(); }), "");
        }
        EXPECT_EQ(link->LateReplyMs, c.LateMs);
        link->Trace->Flush();
        if (c.Traced) {
            // Worked out from Once and not from LateMs, because a reply with a bad sum is traced
            // with its delay while LateMs stays empty.
            const std::string late = "late: seen " + std::to_string(c.Once ? 300 : 50) + " ms after its time-out";
            EXPECT_THAT(traced.str(), ::testing::HasSubstr(c.Traced + std::string("Identify, ") + late))
                << traced.str();
        } else {
            EXPECT_THAT(traced.str(), ::testing::Not(::testing::HasSubstr("late")));
        }
        line.Responses.clear();
        line.Incoming.clear();
    }
    // The trace writes into a stream local to the loop body, so it is detached before the
    // exchanges below.
    link->Trace.reset();
    // Two replies heard late: the link keeps the one closest to its time-out, not the last.
    link->LateReplyMs.reset();
    // The smaller delay comes first, 50 and then 300, so a link that kept the last value would end
    // with 300.
    line.Responses = {ScriptedSerial::Bytes(GoodReply, 121), ScriptedSerial::Bytes(GoodReply)};
    BuildRequest();
    EXPECT_EQ(FailureOf([this] { link->Transact(); }), "");
    line.Responses = {ScriptedSerial::Bytes(GoodReply, 250), ScriptedSerial::Bytes(GoodReply)};
    BuildRequest();
    EXPECT_EQ(ExchangeOnce(), Text(NoLinkMessage));
    clock.Advance(300);
    BuildRequest();
    EXPECT_EQ(ExchangeOnce(), "");
    EXPECT_EQ(link->LateReplyMs, 50u);
}

// With RS-485 echo expected, a whole reply of the device where the echo should be is a line
// without echo: the exchange ends at once, unretried; anything else read there passes as before.
TEST_F(TransportTest, AReplyInPlaceOfTheEchoEndsTheExchangeAsALineWithoutEcho)
{
    struct Case {
        const char* Name;
        bool Echo;
        Bytes Reply;
        std::string Message;
        size_t Writes;
    };
    // The garbage adds up to 257. The zero header adds up to 256 but carries address 0. Neither
    // counts as the device's reply, so both rows go through three attempts.
    const Case cases[] = {
        {"echo, then the reply", true, GoodReply, "", 1},
        {"the reply alone", false, GoodReply, Text(NoEchoMessage), 1},
        {"garbage alone", false, {0x06, 0xF4, 0x01, 0x00, 0x00, 0x06}, Text(NoLinkMessage), 3},
        {"a zero header alone", false, {0x06, 0x00, 0x00, 0x00, 0x00, 0xFA}, Text(NoLinkMessage), 3},
    };
    link->SetPortType(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ostringstream traced;
        link->Trace = std::make_shared<FrameTrace>(traced);
        line.Echo = c.Echo;
        line.Writes.clear();
        // One reply for each attempt a retried row makes. Rows that end after one write leave the
        // others queued, and they are cleared below.
        for (int i = 0; i < 3; ++i)
            line.Responses.push_back(ScriptedSerial::Bytes(c.Reply, 1));
        BuildRequest();
        bool noEcho = false;
        std::string message;
        try {
            link->Transact();
        } catch (const NoEchoError& e) {
            // Caught ahead of LinkError so that the kind of error is recorded along with its text;
            // the two must agree.
            noEcho = true;
            message = e.what();
        } catch (const LinkError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.Message);
        EXPECT_EQ(noEcho, c.Message == Text(NoEchoMessage));
        EXPECT_EQ(line.Writes.size(), c.Writes);
        link->Trace->Flush();
        EXPECT_EQ(traced.str().find("Identify, a reply in place of the echo") != std::string::npos, noEcho)
            << traced.str();
        line.Responses.clear();
        line.Incoming.clear();
    }
    link->Trace.reset();
}

TEST_F(TransportTest, SetPortTypeKeepsOnlyKnownTypes)
{
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {255, 0}};
    for (const auto& [value, kept] : cases) {
        // Starting from 2 shows that an unknown value falls back to 0 and does not merely leave
        // the type as it was.
        link->SetPortType(2);
        link->SetPortType(value);
        // The cast makes the value print as a number; a uint8_t is streamed as a character.
        EXPECT_EQ(link->PortType, kept) << int(value);
    }
}

// The link never asks the question itself: on a bus it sends nothing until the caller says that
// one device alone is switched on.
TEST_F(TransportTest, QueryDeviceOnABusSendsNothingWithoutTheCallersConfirmation)
{
    for (uint8_t type : {1, 2}) {
        link->SetPortType(type);
        EXPECT_TRUE(link->NeedsOneDeviceConfirmation()) << int(type);
        // -1 means that no device number was obtained; the empty Writes shows that nothing was
        // asked.
        EXPECT_EQ(link->QueryDevice(false), -1) << int(type);
        EXPECT_TRUE(line.Writes.empty()) << int(type);
    }
    link->SetPortType(0);
    EXPECT_FALSE(link->NeedsOneDeviceConfirmation());

    link->SetPortType(1);
    line.Responses.push_back(ScriptedSerial::Bytes(GoodReply));
    // 244 is the 0xF4 in the second byte of the reply.
    EXPECT_EQ(link->QueryDevice(true), 244);
    EXPECT_EQ(line.Writes.size(), 1u);

    // With the port closed even a confirmed query gives -1, with no write and no message to the
    // user.
    link->SetActive(false);
    line.Writes.clear();
    EXPECT_EQ(link->QueryDevice(true), -1);
    EXPECT_TRUE(line.Writes.empty());
    EXPECT_TRUE(messages.Messages.empty());
}

// Adds no SetUp that opens the link, unlike TransportTest, because the checks are about its state
// before any port is opened.
class LinkConstructionTest : public ScriptedLinkTest {};

TEST_F(LinkConstructionTest, DefaultsAndTheOneMenuCommand)
{
    // Port 3 has to be on offer before TakeFirstFreePort looks for one, since both links are
    // expected to hold it.
    line.Available = {3};
    TMenuItem menu(nullptr);
    TZr_RS withMenu(&menu, nullptr);
    withMenu.TakeFirstFreePort();
    const TZr_RS& l = MakeLink({3});
    // The link with a menu and the one without go through the same checks, so having a menu may
    // not change a default.
    for (const TZr_RS* x : std::initializer_list<const TZr_RS*>{&l, &withMenu}) {
        EXPECT_EQ(x->PortType, 0);
        EXPECT_FALSE(x->ShortHeader);
        EXPECT_FALSE(x->LongLength);
        EXPECT_EQ(x->ReplyTimeout, 1000);
        EXPECT_EQ(x->ByteTimeout, 200);
        EXPECT_EQ(x->BaudRate, 115200u);
        EXPECT_EQ(x->ByteSize, 8);
        EXPECT_EQ(x->Parity, 0);
        EXPECT_EQ(x->StopBits, 2);
        EXPECT_EQ(x->Caption, "RS232");
        EXPECT_EQ(x->SectionName, "RS232");
        EXPECT_EQ(x->PortNumber, 3);
        EXPECT_FALSE(x->PortOpen);
    }
    EXPECT_EQ(l.MenuItem, nullptr);
    EXPECT_EQ(l.SecondMenuItem, nullptr);

    // The link hangs one heading under the menu it was given, and its single command under that
    // heading.
    ASSERT_EQ(menu.Items().size(), 1u);
    const TMenuItem* head = menu.Items()[0];
    EXPECT_EQ(head->Caption, "RS232");
    ASSERT_EQ(head->Items().size(), 1u);
    const TMenuItem* command = head->Items()[0];
    EXPECT_EQ(command->Caption, "Номер СОМ-порта");
    EXPECT_EQ(command->ShortCut, 0);
    EXPECT_EQ(command->HelpContext, 10000);
    EXPECT_TRUE(static_cast<bool>(command->OnClick));
    EXPECT_TRUE(line.Events.empty()); // nothing opened
}

} // namespace
