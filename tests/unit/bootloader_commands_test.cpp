/*
 * Checks the commands sent to the bootloaders at addresses 240, 241, 244 and 252, byte for byte,
 * against a scripted serial line. A test queues the replies first, then runs a command, then looks
 * at the frames written, the reply timeout left on the link and the pauses taken. The variants
 * differ in address form, timeouts, retries and the shape of the identification, so most tests are
 * tables with a variant in each case. The status check and the gauge rounding are tested without a
 * line.
 */
#include "common/link_error.h"
#include "link/bootloader_commands.h"
#include "link/downloads/bootloader_table.h"
#include "link/downloads/download_steps.h"
#include "tests/support/scripted_link.h"

#include <gmock/gmock.h>

#include <string>

using ::testing::ElementsAre;

namespace {

using Bytes = std::vector<uint8_t>;

// The message of the link error that op raises; empty when it raises none.
template <typename Op>
std::string FailureOf(Op op)
{
    // Only a LinkError becomes text; another exception goes through and fails the test.
    try {
        op();
    } catch (const LinkError& e) {
        return e.what();
    }
    return {};
}

TEST(WritePageStatusTest, FlagsComeFirstAndTheResultIsReadOnlyWithoutThem)
{
    // Bit 0 of the flags wins over bit 1: 0x03 gives the power message, 0x02 the erase message.
    // Other bits, as in 0x04 and 0x80, do not stop the result from being read. Result 4 means a
    // failed write at 244 but low power at 252, and the unlisted results 5 and 255 pass as
    // success.
    struct Case {
        const BootloaderVariant& Variant;
        uint8_t Flags;
        uint8_t Result;
        std::string Message;  // empty: success
        bool ResultRead;
    };
    const Case cases[] = {
        {Bootloader244, 0x03, 0, "Низкое питание устройства(1).", false},
        {Bootloader244, 0x02, 0, "Ошибка стирания памяти программ.", false},
        {Bootloader244, 0x04, 0, "", true},
        {Bootloader244, 0x00, 1, "Ошибка адресации (1).", true},
        {Bootloader244, 0x00, 2, "Ошибка адресации (2).", true},
        {Bootloader244, 0x00, 3, "Сбой при записи.", true},
        {Bootloader244, 0x00, 4, "Сбой при записи(2).", true},
        {Bootloader252, 0x00, 4, "Низкое питание устройства(2).", true},
        {Bootloader252, 0x80, 5, "", true},
        {Bootloader244, 0x00, 255, "", true},
    };
    for (const Case& c : cases) {
        // The casts to int print numbers; a uint8_t would go out as a character.
        SCOPED_TRACE(testing::Message() << int(c.Variant.Address) << " flags " << int(c.Flags) << " result "
                                        << int(c.Result));
        bool read = false;
        // The result is handed over as a function, so the test can see whether it was asked for at
        // all.
        const auto readResult = [&] {
            read = true;
            return c.Result;
        };
        EXPECT_EQ(FailureOf([&] { TestWritePageStatus(LinkSession{}, c.Variant, c.Flags, readResult); }), c.Message);
        EXPECT_EQ(read, c.ResultRead);
    }
}

TEST(GaugeValueTest, RoundsHalvesToEven)
{
    // An eighth is 12.5, so every odd n lands on a half: 12.5 goes to 12 and 37.5 to 38, each to
    // the even neighbour. Rounding halves up would give 13 for the first.
    std::vector<int> eight;
    for (uint32_t n = 1; n <= 8; ++n)
        eight.push_back(GaugeValue(n, 8));
    EXPECT_THAT(eight, ElementsAre(12, 25, 38, 50, 62, 75, 88, 100));
    EXPECT_THAT((std::vector{GaugeValue(1, 3), GaugeValue(2, 3), GaugeValue(1, 1), GaugeValue(1, 200)}),
                ElementsAre(33, 67, 100, 0));  // 0.5 goes to 0
}

// A reply from address 244 (or another) with status 0 and the given payload.
Bytes ReplyFrom(uint8_t address, const Bytes& payload)
{
    // The first byte counts the whole frame: five header bytes, the payload and one checksum byte,
    // so a payload of two gives 8. It is a single byte, so a payload may have at most 249.
    Bytes frame = {static_cast<uint8_t>(6 + payload.size()), address, 0x01, 0x00, 0x00};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return WithChecksum(frame);
}

class BootloaderCommandsTest : public ScriptedLinkTest {
protected:
    void SetUp() override { OpenLink(); }

    // Queues one reply. Replies are taken in the order they were queued, one for each request, so
    // they must be there before the command runs.
    void Answer(uint8_t address, const Bytes& payload)
    {
        line.Responses.push_back(ScriptedSerial::Bytes(ReplyFrom(address, payload)));
    }

    // The request frame with this header and payload, sealed.
    static Bytes Request(uint8_t address, BootCommand command, const Bytes& payload)
    {
        // Same layout as a reply, except that the fifth byte holds the command where a reply has
        // its status.
        Bytes frame = {static_cast<uint8_t>(6 + payload.size()), address, 0x01, 0x00,
                       static_cast<uint8_t>(command)};
        frame.insert(frame.end(), payload.begin(), payload.end());
        return WithChecksum(frame);
    }
};

TEST_F(BootloaderCommandsTest, APageGoesOutAsIndexedPiecesInFileOrder)
{
    BootloaderCommands commands(*link, Bootloader244);
    Bytes page(2048);
    // Neighbouring bytes differ, and no value repeats within 256 bytes in a row, so a piece taken
    // from a shifted place would not match.
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i * 7 + 3);
    // 2048 bytes in pieces of 32 make 64 requests, each needing its own empty reply.
    for (int i = 0; i < 64; ++i)
        Answer(244, {});

    SendPieces(commands, page);

    ASSERT_EQ(line.Writes.size(), 64u);
    // The payload is the piece's index and its 32 bytes; piece 63 starts at 63 x 32 = 2016. With
    // header and checksum that is 5 + 1 + 32 + 1 = 39 bytes.
    Bytes last = {63};
    last.insert(last.end(), page.begin() + 2016, page.end());
    EXPECT_EQ(line.Writes[63], Request(244, BootCommand::LoadPiece, last));
    EXPECT_EQ(line.Writes[63].size(), 39u);
    EXPECT_EQ(line.Writes[0][5], 0);
    EXPECT_EQ(link->ReplyTimeout, 500);
}

TEST_F(BootloaderCommandsTest, WritePageCarriesEachVariantsAddressAndTimeout)
{
    struct Case {
        const BootloaderVariant& Variant;
        uint32_t PageSize;  // the 240 bootloader's comes from the device type
        uint32_t Page;
        uint32_t BaseAddress;
        // Lowest byte first. At 244 it is base plus page times size, modulo 2^32: 0x08000000 +
        // 2048 = 0x08000800. At 252 the top byte is 0x80: 2 x 4096 + 0x100 gives 0x80002100. The
        // other two send three bytes: at 240, 0x500 x 64 = 0x14000. At 241, page 2 expects 0x800,
        // not the 0xC00 that a size of 1536 would give.
        Bytes Address;
        Bytes Reply;
        uint16_t Timeout;
    };
    const Case cases[] = {
        {Bootloader244, 2048, 1, 0x08000000, {0x00, 0x08, 0x00, 0x08}, {0, 0}, 800},
        {Bootloader244, 2048, 0, 0xFFFFF800, {0x00, 0xF8, 0xFF, 0xFF}, {0, 0}, 800},
        {Bootloader244, 2048, 1, 0xFFFFF800, {0x00, 0x00, 0x00, 0x00}, {0, 0}, 800},  // wraps
        {Bootloader252, 4096, 0, 0, {0x00, 0x00, 0x00, 0x80}, {0, 0}, 800},
        {Bootloader252, 4096, 2, 0x100, {0x00, 0x21, 0x00, 0x80}, {0, 0}, 800},
        {Bootloader241, 1536, 2, 0x08000000, {0x00, 0x08, 0x00}, {}, 800},
        {Bootloader240, 256, 3, 0x08000000, {0x00, 0x03, 0x00}, {}, 1000},
        {Bootloader240, 64, 0x500, 0, {0x00, 0x40, 0x01}, {}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Variant.Address) << " page " << c.Page);
        BootloaderCommands commands(*link, c.Variant);
        commands.PageSize = c.PageSize;
        // The line is shared by all cases, and the check below expects exactly one frame.
        line.Writes.clear();
        Answer(c.Variant.Address, c.Reply);
        commands.WritePage(c.Page, c.BaseAddress);
        EXPECT_THAT(line.Writes, ElementsAre(Request(c.Variant.Address, BootCommand::WritePage, c.Address)));
        EXPECT_EQ(link->ReplyTimeout, c.Timeout);
    }
}

TEST_F(BootloaderCommandsTest, WritePageRetriesByVariantAndReadsNoMoreThanTheReplyHolds)
{
    // At 244 and 252 a page gets up to three attempts, a short reply being retried like a bad
    // status. The message is that of the last attempt: results 3, 3, 4 at 252 report the 4.
    struct Case {
        const BootloaderVariant& Variant;
        std::vector<Bytes> Replies;  // WritePage reply payloads, one an attempt
        std::string Message;         // empty: the page is written
    };
    const Case cases[] = {
        {Bootloader244, {{0x01, 0}, {0x02, 0}, {0, 0}}, ""},
        {Bootloader244, {{0x01, 0}, {0x01, 0}, {0x01, 0}}, "Низкое питание устройства(1)."},
        {Bootloader252, {{0, 3}, {0, 3}, {0, 4}}, "Низкое питание устройства(2)."},
        // A set flag makes the result byte irrelevant, so a reply without it is complete.
        {Bootloader244, {{0x01}, {0x01}, {0x01}}, "Низкое питание устройства(1)."},
        {Bootloader244, {{0x00}, {}, {0x00}}, Text(ShortReplyMessage)},
        // These bootloaders report no status and get one attempt.
        {Bootloader240, {{0x01, 0x04}}, ""},
        {Bootloader241, {{0x01}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Variant.Address) << " " << c.Message);
        BootloaderCommands commands(*link, c.Variant);
        line.Writes.clear();
        clock.Sleeps.clear();
        for (const Bytes& reply : c.Replies)
            Answer(c.Variant.Address, reply);
        EXPECT_EQ(FailureOf([&] { commands.WritePage(0, 0); }), c.Message);
        EXPECT_EQ(line.Writes.size(), c.Replies.size());
        // A pause of 50 lies between attempts, not after the last: three replies mean two pauses,
        // one reply none.
        EXPECT_EQ(clock.Sleeps, std::vector<uint32_t>(c.Replies.size() - 1, 50));
    }
}

TEST_F(BootloaderCommandsTest, OnlyAReplyWithTheIdentificationAnswersIdentify)
{
    struct Case {
        const char* What;
        const BootloaderVariant& Variant;
        // Held whole, because the echo case is a request frame, which Answer could not build.
        Bytes Reply;  // the whole frame
        std::string Message;
    };
    // Identify needs three payload bytes at 244 and twelve at 241; one byte fewer is a short
    // reply.
    const Case cases[] = {
        {"244", Bootloader244, ReplyFrom(244, {0x07, 0x34, 0x12}), ""},
        {"244 short", Bootloader244, ReplyFrom(244, {0x07, 0x34}), Text(ShortReplyMessage)},
        // A late echo passes the transport's tests as a reply without payload.
        {"244 echo", Bootloader244, Request(244, BootCommand::Identify, {}), Text(ShortReplyMessage)},
        {"241", Bootloader241, ReplyFrom(241, Bytes(12, 0xA5)), ""},
        {"241 short", Bootloader241, ReplyFrom(241, Bytes(11, 0xA5)), Text(ShortReplyMessage)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        BootloaderCommands commands(*link, c.Variant);
        line.Responses.push_back(ScriptedSerial::Bytes(c.Reply));
        EXPECT_EQ(FailureOf([&] { commands.Identify(); }), c.Message);
        // Holds for the failed cases too, so the timeout is set whether or not the reply is
        // accepted.
        EXPECT_EQ(link->ReplyTimeout, 100);
    }
}

// Only Identify has a reply queued; the read calls take their values from that reply, so Identify
// must come first. Two-byte values come low byte first: 0x34, 0x12 is version 0x1234, and 0x97,
// 0x02 is 0x0297 = 663, after a first byte that is not part of the code. At 241 the head is the
// last six of the twelve bytes.
TEST_F(BootloaderCommandsTest, EachVariantReadsItsOwnIdentification)
{
    BootloaderCommands at244(*link, Bootloader244);
    Answer(244, {0x07, 0x34, 0x12});
    at244.Identify();
    const BootloaderCommands::TypeVersion tv = at244.ReadTypeVersion();
    EXPECT_EQ(tv.McuType, 0x07);
    EXPECT_EQ(tv.Version, 0x1234);

    BootloaderCommands at240(*link, Bootloader240);
    Answer(240, {0xEE, 0x97, 0x02});
    at240.Identify();
    EXPECT_EQ(at240.ReadTypeCode(), 663);

    BootloaderCommands at241(*link, Bootloader241);
    Answer(241, {0, 1, 2, 3, 4, 5, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
    at241.Identify();
    EXPECT_THAT(at241.ReadDeviceHead(), ElementsAre(0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5));
}

TEST_F(BootloaderCommandsTest, FinishKeepsTheLastTimeoutOnlyAt244)
{
    BootloaderCommands at244(*link, Bootloader244);
    BootloaderCommands at252(*link, Bootloader252);
    // The timeout belongs to the link, which all these command objects share, so a value set by
    // one command stays until another changes it. 800 is what WritePage leaves at 244 and 252.
    link->ReplyTimeout = 800;
    Answer(244, {});
    at244.Finish();
    EXPECT_EQ(link->ReplyTimeout, 800);
    Answer(252, {});
    at252.Finish();
    EXPECT_EQ(link->ReplyTimeout, 100);

    BootloaderCommands at240(*link, Bootloader240);
    Answer(240, {});
    at240.Erase();
    EXPECT_EQ(link->ReplyTimeout, 4000);
    // Looks at the last frame only, as the two Finish requests are still in the list.
    EXPECT_EQ(line.Writes.back(), Request(240, BootCommand::Erase, {}));
}

}  // namespace
