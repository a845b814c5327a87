/*
 * Separates a Telnet byte stream into data and commands, and builds the same framing for sending.
 * The decoder is a state machine that takes one byte at a time; its state and the half-built
 * command live in members, so one decoder must see all of a connection's bytes in order. The
 * Append functions keep no state and only add to the end of out.
 */
#include "platform/telnet_stream.h"

using namespace telnet;

void TelnetDecoder::Feed(const uint8_t* in, size_t count, std::vector<uint8_t>& data,
                         std::vector<TelnetCommand>& commands)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = in[i];
        switch (state_) {
        case State::Data:
            if (b == IAC)
                state_ = State::Command;
            else
                data.push_back(b);
            break;
        case State::Command:
            // The default way out; the verbs and SB below replace it, since more bytes belong to
            // them.
            state_ = State::Data;
            if (b == IAC) {
                data.push_back(IAC);
            } else if (b >= WILL && b <= DONT) {
                pending_ = {TelnetCommand::Kind::Option, b, 0, {}};
                state_ = State::Option;
            } else if (b == SB) {
                pending_ = {TelnetCommand::Kind::Subnegotiation, SB, 0, {}};
                state_ = State::SubOption;
            } else {
                commands.push_back({TelnetCommand::Kind::Other, b, 0, {}});
            }
            break;
        case State::Option:
            pending_.Option = b;
            commands.push_back(std::move(pending_));
            state_ = State::Data;
            break;
        case State::SubOption:
            pending_.Option = b;
            state_ = State::Sub;
            break;
        case State::Sub:
            // Bytes past the limit are dropped but still read, so the closing IAC SE is found.
            if (b == IAC)
                state_ = State::SubCommand;
            else if (pending_.Payload.size() < MaxSubnegotiation)
                pending_.Payload.push_back(b);
            break;
        case State::SubCommand:
            if (b == IAC) {
                if (pending_.Payload.size() < MaxSubnegotiation)
                    pending_.Payload.push_back(IAC);
                state_ = State::Sub;
            } else {
                // SE ends it; any other command inside a subnegotiation ends it as well, as a peer
                // that forgot SE would otherwise swallow the rest of the stream.
                commands.push_back(std::move(pending_));
                state_ = State::Data;
                if (b != SE) {
                    state_ = State::Command;
                    // Hands the same byte to the Command state: in 255 250 44 1 255 251 3, the 251
                    // ends the subnegotiation and then starts WILL 3. At i = 0 the unsigned wrap
                    // is undone by the loop's ++i.
                    --i;
                }
            }
            break;
        }
    }
}

void AppendTelnetData(std::vector<uint8_t>& out, const uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        out.push_back(data[i]);
        if (data[i] == IAC)
            out.push_back(IAC);
    }
}

void AppendTelnetOption(std::vector<uint8_t>& out, uint8_t verb, uint8_t option)
{
    out.insert(out.end(), {IAC, verb, option});
}

void AppendTelnetSubnegotiation(std::vector<uint8_t>& out, uint8_t option, const std::vector<uint8_t>& payload)
{
    out.insert(out.end(), {IAC, SB, option});
    // Doubling keeps a 255 in the payload from ending it early: option 44 with 1, 255 travels as
    // 255 250 44 1 255 255 255 240.
    AppendTelnetData(out, payload.data(), payload.size());
    out.insert(out.end(), {IAC, SE});
}
