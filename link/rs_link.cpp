#include "link/rs_link.h"

#include "common/clock.h"
#include "common/link_error.h"

#include <algorithm>
#include <string>

namespace {
constexpr int TransactAttempts = 3;
constexpr uint32_t RetryPauseMs = 50;
constexpr uint32_t TransactOncePauseMs = 20;
} // namespace

// The turn-around pause before every request is left out of the trace: frame times show it.
void TZr_RS::Pause(uint32_t ms)
{
    if (ms > TransactPauseMs)
        TraceEvent("pause " + std::to_string(ms) + " ms");
    PauseHearingLate(ms);
    Session.ProcessMessages();
}

TZr_RS::TZr_RS(TMenuItem* menuParent, TMenuItem* secondMenuParent) : TZr_RS_Base(menuParent, secondMenuParent)
{
    BaudRate = 115200;
    ByteSize = 8;
    Parity = NoParity;
    StopBits = TwoStopBits;
    Caption = "RS232";
    InMenu = true;
    InSecondMenu = false;
    BuildMenus();
    if (MenuParent)
        AddMenuCommand(Text("link.menu.port-number"), "(None)", 10000, [this] {
            if (MenuDialogs)
                ChoosePort(*MenuDialogs);
        });
    ReplyTimeout = 1000;
    ByteTimeout = 200;
    SectionName = "RS232";
    ShortHeader = false;
    LongLength = false;
}

void TZr_RS::SetPortType(uint8_t value) { PortType = value <= Rs485WithEcho ? static_cast<LinePortType>(value) : Rs232; }

void TZr_RS::Exchange()
{
    SendRequest();
    ReceiveReply();
    const uint8_t* reply = Reply();
    const int status = StatusOffset();
    // Address and marker all zero: no device wrote this header.
    const int headerStart = Layout().AddressOffset();
    if (std::all_of(reply + headerStart, reply + status, [](uint8_t b) { return b == 0; }))
        throw LinkError(Session.Text(ExchangeErrorMessage, {{"status", status}}));
    if (reply[status] == 255)
        throw LinkError(Session.Text(DeviceBusyMessage), "device-busy");
}

void TZr_RS::Transact()
{
    // Sealed once, ahead of the loop: a retry sends the same bytes again.
    SealRequest();
    if (PortType != Rs232)
        Pause(TransactPauseMs);
    for (int attempt = 1;; ++attempt) {
        try {
            Exchange();
            break;
        } catch (const PortLostError&) {
            throw;
        } catch (const NoEchoError&) {
            throw;  // no retry gives a line an echo
        } catch (const LinkError& e) {
            if (attempt == TransactAttempts)
                throw;
            TraceEvent("retry " + std::to_string(attempt + 1) + " after: " + e.what());
            // This pause also hears a reply that missed its time-out, before the next send purges
            // the input.
            Pause(RetryPauseMs);
        }
    }
    ReadIndex = PayloadOffset();
}

void TZr_RS::TransactOnce()
{
    SealRequest();
    // At 20 ms this is above TransactPauseMs, so it shows in the trace, unlike the 2 ms pause in
    // Transact.
    if (PortType != Rs232)
        Pause(TransactOncePauseMs);
    Exchange();
    ReadIndex = PayloadOffset();
}

void TZr_RS::SendCommand(uint8_t address, uint8_t command)
{
    BeginRequest(address, command);
    Transact();
}

// On a bus every device would answer address 0 at once.
bool TZr_RS::NeedsOneDeviceConfirmation() const { return PortType != Rs232; }

// Returns -1 when nothing was sent: port closed, or a bus without confirmation. A failed exchange
// throws instead.
int32_t TZr_RS::QueryDevice(bool oneDeviceConfirmed)
{
    if (!PortOpen)
        return -1;
    if (NeedsOneDeviceConfirmation() && !oneDeviceConfirmed)
        return -1;
    ClearRequest();
    // Holds the place of the second length byte, as in BeginRequest.
    if (LongLength)
        PutByte(0);
    PutByte(0);
    if (!ShortHeader)
        PutWord(0);
    PutByte(0);
    Transact();
    return Reply()[Layout().AddressOffset()];
}
