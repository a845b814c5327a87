// Any bytes as the device's replies on the line, through the transport of each frame layout, the
// readers of the reply and the bootloader requests that check it.
//
// Input: byte 0 picks the layout (bit 0 short header, bit 1 long length, both together: short
// requests and long-length replies), the port type (bits 2-3, modulo 3: with echo at 2) and the
// request (bits 4-7); byte 1 is the delay of a reply's first byte in 8 ms steps, byte 2 the gap
// between its bytes in ms. The rest are the replies, one for each request written: a length byte
// and that many bytes, where 255 takes all that is left. Past the ninth reply nothing is read: no
// request writes more often (three WritePage attempts of three exchanges each).

#include "common/clock.h"
#include "common/link_error.h"
#include "common/messages.h"
#include "fuzz/fuzz_check.h"
#include "link/bootloader_commands.h"
#include "link/downloads/bootloader_table.h"
#include "link/rs_link.h"
#include "tests/support/scripted_serial_device.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The most writes one request makes: WritePage's attempts times Transact's.
constexpr size_t MostWrites = 9;

struct Script {
    bool ShortHeader = false;
    bool LongLength = false;
    uint8_t PortType = 0;
    int Request = 0;
    uint32_t FirstAt = 0;
    uint32_t Gap = 0;
    std::vector<std::vector<uint8_t>> Replies;
};

Script ReadScript(const uint8_t* data, size_t size)
{
    Script s;
    if (size < 3)
        return s;
    s.ShortHeader = (data[0] & 0x01) != 0;
    s.LongLength = (data[0] & 0x02) != 0;
    s.PortType = static_cast<uint8_t>(((data[0] >> 2) & 0x03) % 3);
    s.Request = data[0] >> 4;
    s.FirstAt = data[1] * 8u;
    s.Gap = data[2];
    size_t at = 3;
    while (at < size && s.Replies.size() < MostWrites) {
        const size_t n = data[at] == 255 ? size - at - 1 : std::min<size_t>(data[at], size - at - 1);
        ++at;
        s.Replies.emplace_back(data + at, data + at + n);
        at += n;
    }
    return s;
}

// Every reader from the payload to the end of the reply area: each must refuse at its end, not
// read past it. Past the first field the walk goes on from lastFrom, where a walk over every field
// would take its last one; the fields between tell nothing more, and the reader still takes each
// step of what is left itself.
template <class Get>
void Drain(TZr_RS& link, Get get, int lastFrom)
{
    link.ReadIndex = link.PayloadOffset();
    try {
        get();
        link.ReadIndex = std::max(link.ReadIndex, lastFrom);
        for (;;)
            get();
    } catch (const LinkError&) {
    }
    FuzzCheck(link.ReadIndex >= 0 && link.ReadIndex <= TZrBaseInterface::ReplyAreaSize,
              "a reader moved past the reply area");
}

// Where fields of a fixed width, read one after another from the payload, have their last whole one.
int LastField(const TZr_RS& link, int width)
{
    const int payload = link.PayloadOffset();
    const int fields = (TZrBaseInterface::ReplyAreaSize - payload) / width;
    return payload + std::max(fields - 1, 0) * width;
}

// Where strings read one after another from the payload start their last one: each ends at a zero
// byte, so past the last zero.
int LastString(const TZr_RS& link)
{
    const uint8_t* reply = link.Reply();
    for (int i = TZrBaseInterface::ReplyAreaSize - 1; i >= link.PayloadOffset(); --i)
        if (reply[i] == 0)
            return i + 1;
    return link.PayloadOffset();
}

void ReadReply(TZr_RS& link)
{
    Drain(link, [&] { link.GetByte(); }, LastField(link, 1));
    Drain(link, [&] { link.GetChar(); }, LastField(link, 1));
    Drain(link, [&] { link.GetWord(); }, LastField(link, 2));
    Drain(link, [&] { link.GetDWord(); }, LastField(link, 4));
    Drain(link, [&] { link.GetSingle(); }, LastField(link, 4));
    Drain(link, [&] { link.GetDouble(); }, LastField(link, 8));
    Drain(link, [&] { link.GetString(); }, LastString(link));
}

// Fields read from a reply lie inside the frame received, before its checksum: a reply too short
// for them fails instead of handing over what an earlier reply left in the buffer.
void CheckFieldsInsideReply(const TZr_RS& link)
{
    const uint8_t* reply = link.Reply();
    const int frameLength = link.LongLength ? reply[0] | (reply[1] << 8) : reply[0];
    FuzzCheck(link.ReadIndex <= frameLength - 1, "a short reply yielded stale bytes");
}

void Ask(TZr_RS& link, int request)
{
    const BootloaderVariant& variant = Bootloaders[request % 4];
    BootloaderCommands boot(link, variant);
    switch (request) {
    case 0:
        link.BeginRequest(244, 1);
        link.Transact();
        ReadReply(link);
        break;
    case 1:
        link.BeginRequest(252, 20);
        link.TransactOnce();
        ReadReply(link);
        break;
    case 2:
        link.QueryDevice(true);
        ReadReply(link);
        break;
    case 3:
        // A request as long as the buffer takes: its reply may be as long.
        link.BeginRequest(241, 10);
        try {
            for (;;)
                link.PutByte(0x5A);
        } catch (const LinkError&) {
        }
        link.Transact();
        ReadReply(link);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        boot.Identify();
        switch (variant.Identity) {
        case IdentityReply::TypeCode: boot.ReadTypeCode(); break;
        case IdentityReply::DeviceHead: boot.ReadDeviceHead(); break;
        case IdentityReply::TypeVersion: boot.ReadTypeVersion(); break;
        }
        CheckFieldsInsideReply(link);
        break;
    case 8:
    case 9:
    case 10:
    case 11:
        boot.WritePage(3, 0x08000000u);
        break;
    case 12:
        boot.Erase();
        break;
    case 13:
    case 14: {
        const std::array<uint8_t, 32> piece{};
        boot.LoadPiece(static_cast<uint8_t>(request), piece);
        break;
    }
    default:
        boot.Finish();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Script script = ReadScript(data, size);

    // Just before the tick counter wraps, so that every wait crosses it.
    VirtualClock clock(0xFFFFFF00u);
    ScopedClock useClock(clock);
    ScriptedSerial line(clock);
    line.Available = {1};
    line.Echo = script.PortType == 2;
    line.IdleStep = 1000;
    for (const auto& reply : script.Replies)
        line.Responses.push_back(ScriptedSerial::Bytes(reply, script.FirstAt, script.Gap));
    RecordingMessageBackend messages;
    ScopedMessageBackend useMessages(messages);

    TZr_RS link(nullptr, nullptr);
    link.PortNumber = 1;
    link.SetPortType(script.PortType);
    link.ShortHeader = script.ShortHeader;
    link.LongLength = script.LongLength;
    link.SetActive(true);
    FuzzCheck(link.PortOpen, "the scripted port did not open");
    try {
        Ask(link, script.Request);
    } catch (const LinkError&) {
    }
    // Whatever the device answered, each request went out whole, as sealed.
    for (const auto& written : line.Writes)
        FuzzCheck(static_cast<int>(written.size()) == link.RequestLength + 1 &&
                      std::equal(written.begin(), written.end(), link.Buffer),
                  "a request went out other than sealed");
    return 0;
}
