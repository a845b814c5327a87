/*
 * Connects a ByteLink to a scripted telnet server on virtual time. Send passes the client's bytes
 * to Take, which logs them raw, decodes them and lets Answer reply to each command; Receive hands
 * out the chunks that are due. Only WaitReadable moves the clock, so delayed answers stay out of
 * reach until the client waits. A close by the peer shows only after the queued chunks have been
 * read.
 */
#include "tests/support/scripted_telnet_peer.h"

#include <algorithm>

using namespace telnet;

class ScriptedTelnetLink : public ByteLink {
public:
    explicit ScriptedTelnetLink(ScriptedTelnetPeer& peer) : peer_(peer) {}

    bool Connect(const NetworkPortAddress& address, uint32_t, std::string& failure) override
    {
        if (peer_.RefuseConnection) {
            failure = "Connection refused";
            return false;
        }
        open_ = true;
        // Other kinds of port get no greeting, so the peer does not speak first.
        if (address.Kind == NetworkPortKind::Rfc2217)
            peer_.Greet();
        return true;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    intptr_t Handle() const override { return open_ ? 3 : -1; }

    long Send(const uint8_t* data, size_t count, uint32_t) override
    {
        if (!open_ || Closed())
            return -1;
        peer_.Take(data, count);
        return static_cast<long>(count);
    }

    long Receive(uint8_t* data, size_t max) override
    {
        if (!open_)
            return -1;
        long n = 0;
        auto& incoming = peer_.incoming_;
        while (!incoming.empty() && incoming.front().At <= peer_.Clock.Now && static_cast<size_t>(n) < max) {
            auto& bytes = incoming.front().Bytes;
            // A chunk larger than the room left is split: of 10 bytes with room for 4, the other 6
            // stay in front for the next call.
            const size_t take = std::min(bytes.size(), max - static_cast<size_t>(n));
            std::copy_n(bytes.begin(), take, data + n);
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
            n += static_cast<long>(take);
            if (bytes.empty())
                incoming.erase(incoming.begin());
        }
        // The last bytes before a close are returned with their count; the failure comes on the
        // call after.
        if (n == 0 && Closed())
            return -1;
        return n;
    }

    // Time passes only here: up to the next landing or the end of the wait.
    bool WaitReadable(uint32_t ms) override
    {
        auto& incoming = peer_.incoming_;
        uint32_t next = peer_.Clock.Now + ms;
        bool ready = false;
        if (!incoming.empty() && incoming.front().At <= next) {
            // A chunk that landed earlier must not turn the clock back.
            next = std::max(incoming.front().At, peer_.Clock.Now);
            ready = true;
        }
        // A close ends the wait as data does, so the reader wakes and finds it out from Receive.
        // If it comes before the next landing, the clock stops at the close.
        if (peer_.closedAt_ && *peer_.closedAt_ <= next) {
            next = std::max(*peer_.closedAt_, peer_.Clock.Now);
            ready = true;
        }
        peer_.Clock.Now = next;
        return ready;
    }

private:
    // Waits for an empty queue, so words sent just before the close still reach the client.
    bool Closed() const { return peer_.closedAt_ && *peer_.closedAt_ <= peer_.Clock.Now && peer_.incoming_.empty(); }

    ScriptedTelnetPeer& peer_;
    bool open_ = false;
};

std::unique_ptr<ByteLink> ScriptedTelnetPeer::Link() { return std::make_unique<ScriptedTelnetLink>(*this); }

// As a real server greets: its own offers first, before it has heard the client.
void ScriptedTelnetPeer::Greet()
{
    std::vector<uint8_t> greeting;
    AppendTelnetOption(greeting, WILL, SuppressGoAheadOption);
    AppendTelnetOption(greeting, WILL, EchoOption);
    AppendTelnetOption(greeting, DO, BinaryOption);
    AppendTelnetOption(greeting, WILL, BinaryOption);
    if (!RefuseComPort)
        AppendTelnetOption(greeting, DO, ComPortOption);
    Land(greeting, 0);
    // The words land behind the offers and the close falls on the same tick, so the client can
    // read both before the link fails.
    if (!TurnAwayWords.empty()) {
        Land(TurnAwayWords, 0);
        closedAt_ = Clock.Now;
    }
}

void ScriptedTelnetPeer::Take(const uint8_t* data, size_t count)
{
    Wire.insert(Wire.end(), data, data + count);
    std::vector<TelnetCommand> commands;
    decoder_.Feed(data, count, Data, commands);
    for (const TelnetCommand& command : commands) {
        Commands.push_back(command);
        Answer(command);
    }
}

void ScriptedTelnetPeer::Answer(const TelnetCommand& command)
{
    std::vector<uint8_t> answer;
    // The only option this function answers is a refused COM port offer; the others get no reply
    // here.
    if (command.What == TelnetCommand::Kind::Option && command.Verb == WILL && command.Option == ComPortOption &&
        RefuseComPort)
        AppendTelnetOption(answer, DONT, ComPortOption);
    if (command.What == TelnetCommand::Kind::Subnegotiation && command.Option == ComPortOption &&
        !command.Payload.empty()) {
        const auto asked = static_cast<ComPortCommand>(command.Payload[0]);
        // Nothing is sent and RateNow stays as it was, as if the request had been ignored.
        if (Unanswered.count(asked))
            return;
        std::vector<uint8_t> payload = command.Payload;
        uint32_t value = 0;
        // The value comes high byte first: 00 01 C2 00 gives 0x1C200, which is 115200.
        for (size_t i = 1; i < payload.size(); ++i)
            value = value << 8 | payload[i];
        if (asked == ComPortCommand::SetBaudRate) {
            // A rate of 0 only asks: RateNow stays and is reported. Otherwise the new rate, or the
            // one in Kept that overrides it, is stored first, so later queries agree with this
            // answer.
            if (value != 0)
                RateNow = Kept.count(asked) ? Kept[asked] : value;
            value = RateNow;
        } else if (Kept.count(asked)) {
            value = Kept[asked];
        }
        payload = ComPortRequest(asked, value);
        // The answer is built like a request with the value in force, then its command code is
        // shifted into the range of server answers.
        payload[0] = static_cast<uint8_t>(payload[0] + ComPortAnswerOffset);
        AppendTelnetSubnegotiation(answer, ComPortOption, payload);
    }
    if (!answer.empty())
        Land(answer, AnswerDelayMs);
}
