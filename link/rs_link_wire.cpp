#include "link/rs_link.h"

#include "common/clock.h"
#include "link/port_title.h"
#include "common/link_error.h"
#include "platform/process.h"
#include "link/boot_command.h"
#include "link/line_time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

namespace {
// The port as the waits of the transport use it: at most one byte a poll. A failed read is the
// port gone, which ends the exchange at once.
class BytePoller {
public:
    explicit BytePoller(TZr_RS& link) : link_(link), port_(link.Device()) {}

    bool Read(uint8_t& at)
    {
        const long n = port_.Read(&at, 1);
        if (n < 0)
            link_.LosePort();
        return n == 1;
    }

    const LinkSession& Session() const { return link_.Session; }

    // Blocks until a byte may be there, at most 1 ms.
    void Idle() { port_.WaitReadable(1); }

private:
    TZr_RS& link_;
    SerialDevice& port_;
};

// Waits for one byte; a byte read at the first poll past the limit is still taken. False when
// the limit ran out.
bool ByteCame(BytePoller& port, uint8_t& at, uint32_t limitMs)
{
    const LinkSession& session = port.Session();
    const uint32_t start = session.TickMs();
    for (;;) {
        session.ProcessMessages();
        const bool got = port.Read(at);
        const uint32_t now = session.TickMs();
        if (got)
            return true;
        if (TicksSince(start, now) > limitMs)
            return false;
        port.Idle();
    }
}

void AwaitByte(BytePoller& port, uint8_t& at, uint32_t limitMs, TextKey failure)
{
    if (!ByteCame(port, at, limitMs))
        throw LinkError(port.Session().Text(failure));
}

// The first reply in bytes: a length the layout allows, all of it there, a good sum.
bool HoldsWholeReply(const uint8_t* bytes, std::size_t count, FrameLayout layout)
{
    const std::size_t lengthBytes = layout.LongLength ? 2 : 1;
    if (count < lengthBytes)
        return false;
    const std::size_t length = bytes[0] + (layout.LongLength ? 256u * bytes[1] : 0u);
    if (length < static_cast<std::size_t>(layout.MinimumReply()) || length > count)
        return false;
    uint8_t sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum == 0;
}

// Time the request takes on the line, at 1 ms per byte at 9600 baud, rounded half to even.
uint32_t RequestLineTime(uint32_t baudRate, int32_t requestLength)
{
    if (baudRate == 0)
        return 0;
    return static_cast<uint32_t>(std::nearbyint(9600.0 / baudRate * std::max(requestLength, 0)));
}

FrameTrace::Direction TraceDirection(bool echo)
{
    return echo ? FrameTrace::Direction::Echo : FrameTrace::Direction::Received;
}

// RTS up and the real-time priority for the send and its echo, dropped on every way out.
class EchoWindow {
public:
    explicit EchoWindow(TZr_RS& link) : link_(link), saved_(CurrentPriority())
    {
        link_.SetRTS();
        SetHighestPriority();
    }
    ~EchoWindow()
    {
        link_.ClearRTS();
        ApplyPriority(saved_);
    }
    EchoWindow(const EchoWindow&) = delete;
    EchoWindow& operator=(const EchoWindow&) = delete;

private:
    TZr_RS& link_;
    // Each window keeps what it found: several links may send at once, each on its own thread.
    SavedPriority saved_;
};
} // namespace

std::string PortLostText(const TZr_RS_Base& link)
{
    return link.Session.Text("link.port-lost", {{"port", PortTitle(link.Port())}});
}

void TZr_RS::LosePort()
{
    TraceEvent("port lost");
    ClosePort();
    throw PortLostError(PortLostText(*this));
}

const char* TZr_RS::RequestName() const
{
    const FrameLayout layout = Layout();
    // The device query goes to address 0 with command 0; every layout has its command byte there.
    if (Buffer[layout.AddressOffset()] == 0)
        return BootCommandName(0);
    return BootCommandName(Buffer[layout.CommandOffset()]);
}

void TZr_RS::HearLateReply()
{
    if (!timedOutAt_ || !PortOpen)
        return;
    const std::size_t before = lateCount_;
    while (lateCount_ < late_.size()) {
        // A failed read is left to the next exchange, which tells it as the port lost.
        const long n = Device().Read(late_.data() + lateCount_, late_.size() - lateCount_);
        if (n <= 0)
            break;
        lateCount_ += static_cast<std::size_t>(n);
    }
    if (lateCount_ == before)
        return;
    const uint32_t seenMs = TicksSince(*timedOutAt_, Session.TickMs());
    if (Trace) {
        const std::string name =
            std::string(lateName_) + ", late: seen " + std::to_string(seenMs) + " ms after its time-out";
        Trace->Frame(FrameTrace::Direction::Received, late_.data() + before, lateCount_ - before, name.c_str());
    }
    if (HoldsWholeReply(late_.data(), lateCount_, Layout()))
        LateReplyMs = std::min(LateReplyMs.value_or(seenMs), seenMs);
}

void TZr_RS::PauseHearingLate(uint32_t ms)
{
    Session.SleepMs(ms);
    HearLateReply();
}

bool TZr_RS::EchoIsAReply(int received) const
{
    if (received == sentCount_ && std::equal(Reply(), Reply() + received, Buffer))
        return false;
    const int status = StatusOffset();
    const uint8_t* reply = Reply();
    return received > status &&
           !std::all_of(reply + Layout().AddressOffset(), reply + status, [](uint8_t b) { return b == 0; }) &&
           HoldsWholeReply(reply, static_cast<std::size_t>(received), Layout());
}

void TZr_RS::SendRequest()
{
    // What a late reply left is heard before the purge drops it.
    HearLateReply();
    const bool afterTimeOut = timedOutAt_.has_value();
    timedOutAt_.reset();
    lateCount_ = 0;
    std::optional<EchoWindow> echoWindow;
    if (PortType == Rs485WithEcho)
        echoWindow.emplace(*this);
    // A one-byte length field says 0 for a 256-byte frame.
    int count = LongLength ? Layout().FrameLength(Buffer) : (Buffer[0] == 0 ? 256 : Buffer[0]);
    count = std::min(count, static_cast<int>(RequestAreaSize));
    SerialDevice& port = Device();
    port.PurgeInput();
    port.PurgeOutput();
    const long written = port.Write(Buffer, static_cast<size_t>(count));
    if (written < 0)
        LosePort();
    if (written != count)
        throw LinkError(Session.Text(WriteStalledMessage), "write-stalled");
    sentAt_ = std::chrono::steady_clock::now() +
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  std::chrono::duration<double>(LineSeconds(*this, static_cast<uint32_t>(count))));
    sentCount_ = count;
    if (Trace)
        Trace->Frame(FrameTrace::Direction::Sent, Buffer, static_cast<size_t>(count), RequestName());
    if (echoWindow) {
        readingEcho_ = true;
        try {
            ReceiveEcho(afterTimeOut);
            sentAt_ = std::chrono::steady_clock::now();
        } catch (const PortLostError&) {
            readingEcho_ = false;
            throw;
        } catch (const NoEchoError&) {
            readingEcho_ = false;
            throw;
        } catch (const LinkError&) {
            // A lost echo proves nothing: the reply that follows decides.
        }
        readingEcho_ = false;
    }
}

void TZr_RS::ReceiveEcho(bool afterTimeOut)
{
    try {
        ReceiveReply();
    } catch (const NoEchoError&) {
        if (!afterTimeOut)
            throw;
        // The last request's reply, late, may have come just after the purge and ahead of the
        // echo: the echo then follows it. Without it the line gives none.
        try {
            ReceiveReply();
        } catch (const PortLostError&) {
            throw;
        } catch (const LinkError&) {
            throw NoEchoError(Session.Text(NoEchoMessage));
        }
    }
}

void TZr_RS::ReceiveFrame(int& received, bool& traced)
{
    BytePoller port(*this);
    uint8_t* reply = Reply();
    // A network port adds its round trip to every wait.
    const uint32_t added = Device().AddedReplyMs();
    const uint32_t byteTimeout = ByteTimeout + added;
    if (!ByteCame(port, reply[0], ReplyTimeout + RequestLineTime(BaudRate, RequestLength) + added)) {
        // What still comes of this reply is heard before the next request, or in the pause before it.
        if (!readingEcho_) {
            timedOutAt_ = Session.TickMs();
            lateName_ = RequestName();
            lateCount_ = 0;
        }
        throw LinkError(Session.Text(NoLinkMessage), "no-link");
    }
    received = 1;
    int length = reply[0];
    if (LongLength) {
        AwaitByte(port, reply[1], byteTimeout, ByteDelayMessage);
        length += 256 * reply[1];
        received = 2;
    }
    if (length < Layout().MinimumReply())
        throw LinkError(Session.Text(NoLinkMessage), "no-link");
    if (length > ReplyAreaSize)
        throw LinkError(Session.Text(ReplyTooLongMessage));
    for (; received < length; ++received)
        AwaitByte(port, reply[received], byteTimeout, ByteDelayMessage);
    if (readingEcho_ && EchoIsAReply(received)) {
        if (Trace)
            Trace->Frame(FrameTrace::Direction::Received, reply, static_cast<size_t>(received),
                         (std::string(RequestName()) + ", a reply in place of the echo").c_str());
        traced = true;
        throw NoEchoError(Session.Text(NoEchoMessage));
    }
    if (!readingEcho_) {
        // What the reply took beyond its own bytes on the line: the device's work and the
        // adapter's hold-back.
        const auto took = std::chrono::steady_clock::now() - sentAt_;
        const double excess = std::chrono::duration<double, std::micro>(took).count() -
                              LineSeconds(*this, static_cast<uint32_t>(length)) * 1e6;
        ReplyExcess.Add(static_cast<int32_t>(std::clamp(excess, -1e9, 1e9)));
    }
    if (Trace)
        Trace->Frame(TraceDirection(readingEcho_), reply, static_cast<size_t>(received), RequestName());
    traced = true;
    if (!CheckReplySum())
        throw LinkError(Session.Text(ExchangeErrorMessage, {{"status", 0}}));
}

void TZr_RS::ReceiveReply()
{
    int received = 0;
    bool traced = false;
    // Untraced, a failure goes up as it is: catching it only to throw it again would unwind it twice,
    // and a silent line fails every exchange.
    if (!Trace) {
        ReceiveFrame(received, traced);
        return;
    }
    try {
        ReceiveFrame(received, traced);
    } catch (const LinkError& e) {
        if (received > 0 && !traced)
            Trace->Frame(TraceDirection(readingEcho_), Reply(), static_cast<size_t>(received), RequestName());
        Trace->Event(std::string(readingEcho_ ? "echo: " : "") + e.what());
        throw;
    }
}
