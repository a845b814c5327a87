/*
 * Builds request frames and decodes replies in one fixed buffer, throwing LinkError when a put or
 * get would leave its half. A request starts with ClearRequest, grows through the Put methods and
 * is closed by a seal, which fills in length and checksum. Gets go through TakeReply, which moves
 * ReadIndex along the reply half. Multi-byte values lie low byte first in both directions.
 */
#include "link/base_interface.h"

#include "common/link_error.h"

#include <cstring>

bool TZrBaseInterface::ReplySumIsZero(int n) const
{
    if (n < 0 || n > ReplyAreaSize)
        return false;
    unsigned sum = 0;
    for (int i = 0; i < n; ++i)
        sum += Reply()[i];
    return (sum & 0xFF) == 0;
}

// Byte 0 of the reply is its frame length, checksum included: 05 01 02 03 F5 adds up to 256, so
// the low byte is 0 and the reply passes.
bool TZrBaseInterface::CheckReplySum() { return ReplySumIsZero(Reply()[0]); }

// Index 0 is left free for the length byte, which Seal fills in once the contents are complete.
void TZrBaseInterface::ClearRequest() { RequestLength = 1; }

void TZrBaseInterface::Seal(int lengthBytes)
{
    const int l = RequestLength;
    // One length byte carries at most 256, sent as 0; a longer frame would go out cut short.
    const int longest = lengthBytes == 1 ? 256 : RequestAreaSize;
    // RequestLength does not count the checksum yet: with one length byte, 255 still passes as a
    // frame of 256, while 256 throws.
    if (l < lengthBytes || l >= longest)
        throw LinkError(Text(RequestOverflowMessage));
    const unsigned frameLength = static_cast<unsigned>(l) + 1;
    Buffer[0] = static_cast<uint8_t>(frameLength & 0xFF);
    if (lengthBytes == 2)
        Buffer[1] = static_cast<uint8_t>(frameLength >> 8);
    // The sum covers the length field, so that must be written first. For 04 01 02 the sum is 7
    // and the checksum 249, which brings the total to 256.
    unsigned sum = 0;
    for (int i = 0; i < l; ++i)
        sum += Buffer[i];
    Buffer[l] = static_cast<uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

void TZrBaseInterface::SealRequest() { Seal(1); }

void TZrBaseInterface::PutByte(uint8_t b)
{
    // The last byte of the area stays free for the checksum.
    if (RequestLength < 0 || RequestLength >= RequestAreaSize - 1)
        throw LinkError(Text(RequestOverflowMessage));
    Buffer[RequestLength] = b;
    ++RequestLength;
}

void TZrBaseInterface::PutWord(uint16_t w)
{
    PutByte(static_cast<uint8_t>(w & 0xFF));
    PutByte(static_cast<uint8_t>(w >> 8));
}

void TZrBaseInterface::PutDWord(uint32_t d)
{
    for (int i = 0; i < 4; ++i)
        PutByte(static_cast<uint8_t>(d >> (8 * i)));
}

void TZrBaseInterface::PutSingle(float f)
{
    uint32_t bits;
    static_assert(sizeof bits == sizeof f);
    // Copies the bit pattern, not the numeric value: 1.0f goes out as 00 00 80 3F.
    std::memcpy(&bits, &f, sizeof bits);
    PutDWord(bits);
}

int TZrBaseInterface::TakeReply(int width)
{
    // A 4-byte get may start at 2044 at the latest. ReadIndex moves only after this test, so a
    // failed get consumes nothing.
    if (ReadIndex < 0 || ReadIndex > ReplyAreaSize - width)
        throw LinkError(Text(ReplyOverrunMessage));
    const int at = ReplyOffset + ReadIndex;
    ReadIndex += width;
    return at;
}

uint8_t TZrBaseInterface::GetByte() { return Buffer[TakeReply(1)]; }

uint16_t TZrBaseInterface::GetWord()
{
    const int at = TakeReply(2);
    return static_cast<uint16_t>(Buffer[at] | (Buffer[at + 1] << 8));
}

uint32_t TZrBaseInterface::GetDWord()
{
    const int at = TakeReply(4);
    uint32_t d = 0;
    // Starts at the highest byte, so 78 56 34 12 in the buffer gives 0x12345678.
    for (int i = 3; i >= 0; --i)
        d = (d << 8) | Buffer[at + i];
    return d;
}

float TZrBaseInterface::GetSingle()
{
    const uint32_t bits = GetDWord();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double TZrBaseInterface::GetDouble()
{
    const int at = TakeReply(8);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | Buffer[at + i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string TZrBaseInterface::GetString() { return {}; }

void TZrBaseInterface::BeginRequest(uint8_t, uint8_t) {}

void TZrBaseInterface::SendCommand(uint8_t, uint8_t) {}

int32_t TZrBaseInterface::QueryDevice(bool) { return 0; }
