/*
 * Checks how requests are laid out, sealed and sent, and how replies are summed and read back. A
 * request is begun, filled by the Put methods and sealed, which writes the length and a checksum
 * that brings the sum of the frame to a multiple of 256. RequestLength is where the next byte goes
 * and ReadIndex where the next Get reads; requests and replies have separate areas, so one can be
 * reset while the other is in use. The layout tests go through a scripted line, and the rest work
 * on the buffer alone.
 */
#include "common/link_error.h"
#include "tests/support/scripted_link.h"

#include <gmock/gmock.h>

#include <cstring>
#include <ostream>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using Bytes = std::vector<uint8_t>;

// One header layout with the exact bytes expected. The length counts the whole frame, checksum
// included, and takes two bytes, low one first, in the long form. In the normal command 06 + F4 +
// 01 + 00 + 01 + 04 = 0x100, so the low byte of the sum is zero.
struct LayoutCase {
    const char* Name;
    bool ShortHeader;
    bool LongLength;
    Bytes Command; // SendCommand(244, 1)
    Bytes Query;   // the device query
    Bytes Reply;   // a reply from device 244 in the layout's reply form
};

const LayoutCase Layouts[] = {
    {"normal",
     false,
     false,
     {0x06, 0xF4, 0x01, 0x00, 0x01, 0x04},
     {0x06, 0x00, 0x00, 0x00, 0x00, 0xFA},
     {0x06, 0xF4, 0x01, 0x00, 0x00, 0x05}},
    {"short", true, false, {0x04, 0xF4, 0x01, 0x07}, {0x04, 0x00, 0x00, 0xFC}, {0x04, 0xF4, 0x00, 0x08}},
    {"long",
     false,
     true,
     {0x07, 0x00, 0xF4, 0x01, 0x00, 0x01, 0x03},
     {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF9},
     {0x07, 0x00, 0xF4, 0x01, 0x00, 0x00, 0x04}},
    // Requests drop the marker, replies keep the long-length form.
    {"both",
     true,
     true,
     {0x05, 0x00, 0xF4, 0x01, 0x06},
     {0x05, 0x00, 0x00, 0x00, 0xFB},
     {0x07, 0x00, 0xF4, 0x01, 0x00, 0x00, 0x04}},
};

// GoogleTest finds this by its name and prints the case's name in place of a dump of the struct's
// bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.Name; }

class LayoutTest : public ScriptedLinkTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    // Queues the reply before the caller sends, since the exchange expects an answer once the
    // request is out.
    TZr_RS& LinkInLayout()
    {
        OpenLink();
        link->ShortHeader = GetParam().ShortHeader;
        link->LongLength = GetParam().LongLength;
        line.Responses.push_back(ScriptedSerial::Bytes(GetParam().Reply));
        return *link;
    }
};

TEST_P(LayoutTest, SendCommandWritesTheLayoutsFrame)
{
    LinkInLayout().SendCommand(244, 1);
    ASSERT_EQ(line.Writes.size(), 1u);
    EXPECT_THAT(line.Writes[0], ElementsAreArray(GetParam().Command));
}

TEST_P(LayoutTest, QueryDeviceSendsAddressZeroAndReturnsTheAnsweringAddress)
{
    // The request goes to address 0, so 244 can come from the reply alone. It stands one byte
    // further on when the length takes two bytes.
    EXPECT_EQ(LinkInLayout().QueryDevice(false), 244);
    ASSERT_EQ(line.Writes.size(), 1u);
    EXPECT_THAT(line.Writes[0], ElementsAreArray(GetParam().Query));
}

// The generated suffix must be letters, digits or underscores, which limits what Name may hold.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::ValuesIn(Layouts),
                         [](const auto& info) { return std::string(info.param.Name); });

// The frame buffer alone: no line is touched.
class FrameTest : public ScriptedLinkTest {
protected:
    void SetUp() override { MakeLink(); }

    // One more than RequestLength, because that index is where sealing puts the checksum. Before
    // sealing, the last byte is whatever was there.
    Bytes Request() const { return {link->Buffer, link->Buffer + link->RequestLength + 1}; }

    // Copies without a bounds check, so bytes must fit the reply area. Whatever lies beyond them
    // stays from before.
    void SetReply(const Bytes& bytes, int readIndex = 0)
    {
        std::memcpy(link->Reply(), bytes.data(), bytes.size());
        link->ReadIndex = readIndex;
    }
};

TEST_F(FrameTest, PutsAppendLittleEndianValues)
{
    struct Case {
        void (*Put)(TZr_RS&);
        Bytes Appended;
    };
    const Case cases[] = {
        {[](TZr_RS& l) { l.PutSingle(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {[](TZr_RS& l) { l.PutDWord(1); }, {0x01, 0x00, 0x00, 0x00}},
        {[](TZr_RS& l) { l.PutWord(1); }, {0x01, 0x00}},
        {[](TZr_RS& l) { l.PutChar('A'); }, {0x41}},
    };
    for (const Case& c : cases) {
        link->ClearRequest();
        c.Put(*link);
        // Starts at 1 because ClearRequest leaves room for the length byte. 1.0f is 0x3F800000,
        // hence 00 00 80 3F.
        EXPECT_EQ(Bytes(link->Buffer + 1, link->Buffer + link->RequestLength), c.Appended);
    }
}

TEST_F(FrameTest, A256ByteRequestCarriesZeroInItsLengthByte)
{
    link->BeginRequest(244, 10);
    // Stops at 255 bytes; the checksum makes 256, whose low byte is zero.
    while (link->RequestLength < 255)
        link->PutByte(0xAA);
    link->SealRequest();
    const Bytes frame = Request();
    ASSERT_EQ(frame.size(), 256u);
    EXPECT_EQ(frame[0], 0x00);
    EXPECT_EQ(std::accumulate(frame.begin(), frame.end(), 0u) % 256, 0u);
}

TEST_F(FrameTest, ARequestLongerThanItsLengthByteCarriesIsRefused)
{
    for (const bool shortHeader : {false, true}) {
        link->ShortHeader = shortHeader;
        link->BeginRequest(244, 10);
        // One byte more than in the test above: 257 would read as 1 in a single length byte, so
        // sealing must throw.
        while (link->RequestLength < 256)
            link->PutByte(0xAA);
        EXPECT_THROW(link->SealRequest(), LinkError) << (shortHeader ? "short header" : "normal");
    }
    link->LongLength = true;
    link->SealRequest();
    // 257 is 0x0101. Sealing writes both length bytes itself, over the address that the short
    // header had left in the second.
    EXPECT_EQ(Request()[0] | Request()[1] << 8, 257);
}

TEST_F(FrameTest, SealingTwiceGivesTheSameFrameAndAPutAfterSealingExtendsIt)
{
    link->BeginRequest(244, 1);
    link->SealRequest();
    const Bytes first = Request();
    // Sealing does not advance RequestLength, so the old checksum is left out of the new sum.
    link->SealRequest();
    EXPECT_EQ(Request(), first);

    link->PutByte(0x10); // lands on the old checksum
    link->SealRequest();
    // The length grows from 6 to 7 and the sum is redone: 07 + F4 + 01 + 00 + 01 + 10 + F3 =
    // 0x200.
    EXPECT_THAT(Request(), ElementsAre(0x07, 0xF4, 0x01, 0x00, 0x01, 0x10, 0xF3));
}

TEST_F(FrameTest, GetsReadLittleEndianAndAdvance)
{
    SetReply({0x02, 0x01, 0x00, 0x00, 0x80, 0x3F}, 0);
    // 02 01 is 0x0102 = 258. The float follows at index 2 and ends at 6.
    EXPECT_EQ(link->GetWord(), 258);
    EXPECT_EQ(link->ReadIndex, 2);
    EXPECT_EQ(link->GetSingle(), 1.0f);
    EXPECT_EQ(link->ReadIndex, 6);
}

TEST_F(FrameTest, ReplySumDetectsEveryChangedByte)
{
    const Bytes good = {0x06, 0xF4, 0x01, 0x00, 0x00, 0x05};
    SetReply(good);
    EXPECT_TRUE(link->CheckReplySum());
    for (size_t i = 0; i < good.size(); ++i) {
        Bytes bad = good;
        bad[i] ^= 0x01;
        SetReply(bad);
        EXPECT_FALSE(link->CheckReplySum()) << "byte " << i;
    }
}

TEST_F(FrameTest, LongLengthReplySumUsesBothLengthBytes)
{
    link->LongLength = true;
    SetReply({0x07, 0x00, 0xF4, 0x01, 0x00, 0x00, 0x04});
    EXPECT_TRUE(link->CheckReplySum());
    // A length field past the reply area sums nothing outside the buffer.
    SetReply({0xFF, 0xFF});
    EXPECT_FALSE(link->CheckReplySum());
}

TEST_F(FrameTest, GetStringTakesTheZeroInTheLinkClassAndNothingInTheBaseClass)
{
    SetReply({0x41, 0x42, 0x00, 0x43});
    // The qualified name calls the base version even though the link class has its own. It must
    // not move ReadIndex, or the next read would miss the start of the text.
    EXPECT_EQ(link->TZrBaseInterface::GetString(), "");
    EXPECT_EQ(link->ReadIndex, 0);
    EXPECT_EQ(link->GetString(), "AB");
    // Two letters and the zero are consumed, so the next read finds C.
    EXPECT_EQ(link->ReadIndex, 3);
    EXPECT_EQ(link->GetChar(), 'C');
}

TEST_F(FrameTest, ClearRequestLeavesTheReplyReadable)
{
    SetReply({0x06, 0xF4, 0x01, 0x00, 0x00, 0x05}, 1);
    link->ClearRequest();
    EXPECT_EQ(link->RequestLength, 1);
    EXPECT_EQ(link->ReadIndex, 1);
    EXPECT_EQ(link->GetByte(), 0xF4);
}

TEST_F(FrameTest, NothingIsReadOrWrittenOutsideTheBuffer)
{
    link->ClearRequest();
    while (link->RequestLength < TZrBaseInterface::RequestAreaSize - 1)
        link->PutByte(0x55);
    EXPECT_THROW(link->PutByte(0x55), LinkError); // the last byte stays for the checksum
    // The frame now fills the request area, which is more than a one-byte length can carry.
    link->LongLength = true;
    EXPECT_NO_THROW(link->SealRequest());

    struct Case {
        int ReadIndex;
        void (*Get)(TZr_RS&);
    };
    // Each positive index is the first from which the value no longer fits: four bytes from
    // ReplyAreaSize - 3 would end one byte past the area.
    const Case cases[] = {
        {TZrBaseInterface::ReplyAreaSize, [](TZr_RS& l) { l.GetByte(); }},
        {TZrBaseInterface::ReplyAreaSize - 1, [](TZr_RS& l) { l.GetWord(); }},
        {TZrBaseInterface::ReplyAreaSize - 3, [](TZr_RS& l) { l.GetDWord(); }},
        {TZrBaseInterface::ReplyAreaSize - 7, [](TZr_RS& l) { l.GetDouble(); }},
        {-1, [](TZr_RS& l) { l.GetByte(); }},
    };
    for (const Case& c : cases) {
        link->ReadIndex = c.ReadIndex;
        try {
            c.Get(*link);
            ADD_FAILURE() << "read at " << c.ReadIndex;
        } catch (const LinkError& e) {
            EXPECT_EQ(std::string(e.what()), Text(ReplyOverrunMessage));
        }
        // A refused read leaves the index where it was.
        EXPECT_EQ(link->ReadIndex, c.ReadIndex);
    }

    // A text without its zero stops at the end of the reply area.
    std::memset(link->Reply(), 'x', TZrBaseInterface::ReplyAreaSize);
    link->ReadIndex = 0;
    EXPECT_THROW(link->GetString(), LinkError);
}

} // namespace
