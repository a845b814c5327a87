/*
 * Builds and checks frames in both length forms: a one-byte length is left to the base class, a
 * two-byte one is handled here.
 */
#include "link/rs_link.h"

TZr_RS* LinkDevice = nullptr;

bool TZr_RS::CheckReplySum()
{
    if (!LongLength)
        return TZrBaseInterface::CheckReplySum();
    // Low byte first: 0x2C, 0x01 gives a length of 300.
    return ReplySumIsZero(Reply()[0] | (Reply()[1] << 8));
}

void TZr_RS::SealRequest()
{
    if (LongLength)
        Seal(2);
    else
        TZrBaseInterface::SealRequest();
}

void TZr_RS::PutChar(char c) { PutByte(static_cast<uint8_t>(c)); }

char TZr_RS::GetChar() { return static_cast<char>(GetByte()); }

std::string TZr_RS::GetString()
{
    std::string text;
    // The closing zero is consumed but not stored, so the next read starts just after it.
    for (uint8_t b = GetByte(); b != 0; b = GetByte())
        text.push_back(static_cast<char>(b));
    return text;
}

void TZr_RS::BeginRequest(uint8_t address, uint8_t command)
{
    ClearRequest();
    if (LongLength)
        PutByte(0);
    PutByte(address);
    if (!ShortHeader)
        PutWord(1);
    PutByte(command);
}

int TZr_RS::StatusOffset() const { return Layout().StatusOffset(); }

int TZr_RS::PayloadOffset() const { return Layout().ReplyPayloadOffset(); }
