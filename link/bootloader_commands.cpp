#include "link/bootloader_commands.h"

#include "common/link_error.h"
#include "link/download_outcome.h"
#include "link/rs_link.h"

void TestWritePageStatus(const LinkSession& session, const BootloaderVariant& variant, uint8_t flags,
                         const std::function<uint8_t()>& readResult)
{
    if (flags & 0x01)
        throw LinkError(session.Text(LowPowerMessage), "device-low-power");
    if (flags & 0x02)
        throw LinkError(session.Text(EraseFailedMessage), "device-erase-failed");
    switch (readResult()) {
    case 1: throw LinkError(session.Text(AddressError1Message), "device-address-error");
    case 2: throw LinkError(session.Text(AddressError2Message), "device-address-error");
    case 3: throw LinkError(session.Text(WriteFailedMessage), "device-write-failed");
    case 4: throw LinkError(session.Text(*variant.ResultCode4Message), "device-write-failed");
    default: return;
    }
}

BootloaderCommands::BootloaderCommands(TZr_RS& link, const BootloaderVariant& variant)
    : PageSize(variant.PageSize), PieceSize(variant.PieceSize), link_(link), variant_(variant)
{
}

LinkSession& BootloaderCommands::Session() { return link_.Session; }

void BootloaderCommands::Identify()
{
    link_.ReplyTimeout = IdentifyTimeout;
    link_.SendCommand(variant_.Address, static_cast<uint8_t>(BootCommand::Identify));
    // Throws before Answered is set, so a short reply leaves the report untouched.
    NeedReply(variant_.IdentifyFields);
    if (Report)
        Report->Answered = true;
}

void BootloaderCommands::Erase()
{
    link_.ReplyTimeout = EraseTimeout;
    link_.SendCommand(variant_.Address, static_cast<uint8_t>(BootCommand::Erase));
}

void BootloaderCommands::LoadPiece(uint8_t index, std::span<const uint8_t> piece)
{
    link_.ReplyTimeout = LoadPieceTimeout;
    link_.BeginRequest(variant_.Address, static_cast<uint8_t>(BootCommand::LoadPiece));
    link_.PutByte(index);
    // As many bytes go out as the span holds; PieceSize is not consulted here.
    for (uint8_t b : piece)
        link_.PutByte(b);
    link_.Transact();
}

uint32_t BootloaderCommands::PageAddress(uint32_t pageIndex, uint32_t baseAddress) const
{
    // With AddressStep 0, a page size of 256, an offset of 0x1000 and no base address, page 3 lies
    // at 0x1000 + 3 * 256 = 0x1300.
    const uint32_t step = variant_.AddressStep ? variant_.AddressStep : PageSize;
    // Unsigned arithmetic: the address wraps modulo 2^32 as the device expects.
    uint32_t address = variant_.AddressOffset + pageIndex * step;
    if (variant_.AddsBaseAddress)
        address += baseAddress;
    return address;
}

void BootloaderCommands::SendWritePage(uint32_t pageIndex, uint32_t baseAddress)
{
    const uint32_t address = PageAddress(pageIndex, baseAddress);
    link_.BeginRequest(variant_.Address, static_cast<uint8_t>(BootCommand::WritePage));
    if (variant_.PageAddressBytes == 4) {
        link_.PutDWord(address);
    } else {
        link_.PutWord(static_cast<uint16_t>(address & 0xFFFF));
        link_.PutByte(static_cast<uint8_t>((address >> 16) & 0xFF));
    }
    link_.Transact();
    if (variant_.ReadsStatus)
        TestWritePageStatus(link_.Session, variant_, TakeByte(), [this] { return TakeByte(); });
}

void BootloaderCommands::WritePage(uint32_t pageIndex, uint32_t baseAddress)
{
    link_.ReplyTimeout = variant_.WritePageTimeout;
    for (int attempt = 1;; ++attempt) {
        try {
            SendWritePage(pageIndex, baseAddress);
            if (Report)
                ++Report->PagesWritten;
            return;
        } catch (const LinkError&) {
            if (attempt >= variant_.WritePageAttempts)
                throw;
        }
        link_.Session.SleepMs(WritePageRetryPause);
    }
}

void BootloaderCommands::Finish()
{
    // Without a FinishTimeout the preceding command decides the wait: after WritePage it is still
    // WritePageTimeout.
    if (variant_.FinishTimeout)
        link_.ReplyTimeout = *variant_.FinishTimeout;
    link_.SendCommand(variant_.Address, static_cast<uint8_t>(BootCommand::Finish));
}

void BootloaderCommands::NeedReply(int width) const
{
    const uint8_t* reply = link_.Reply();
    const int frameLength = link_.Layout().FrameLength(reply);
    // The fields end before the checksum byte.
    if (link_.ReadIndex + width > frameLength - 1)
        throw LinkError(link_.Session.Text(ShortReplyMessage));
}

uint8_t BootloaderCommands::TakeByte()
{
    NeedReply(1);
    return link_.GetByte();
}

uint16_t BootloaderCommands::TakeWord()
{
    NeedReply(2);
    return link_.GetWord();
}

BootloaderCommands::TypeVersion BootloaderCommands::ReadTypeVersion()
{
    // The type byte lies ahead of the version word in the reply, so it is taken in a statement of
    // its own first.
    const uint8_t type = TakeByte();
    const TypeVersion read{type, TakeWord()};
    if (Report) {
        Report->DeviceType = read.McuType;
        Report->DeviceVersion = read.Version;
    }
    return read;
}

uint16_t BootloaderCommands::ReadTypeCode()
{
    // Called only to move ReadIndex past the byte ahead of the type code.
    TakeByte();
    const uint16_t code = TakeWord();
    if (Report)
        Report->DeviceType = code;
    return code;
}

std::array<uint8_t, 6> BootloaderCommands::ReadDeviceHead()
{
    // Six bytes are skipped before the six that are kept, so the reply needs twelve field bytes. A
    // shorter one throws before the report is changed.
    TakeWord();
    for (int i = 0; i < 4; ++i)
        TakeByte();
    std::array<uint8_t, 6> head{};
    for (uint8_t& b : head)
        b = TakeByte();
    if (Report)
        Report->DeviceHead = head;
    return head;
}
