#pragma once

#include "common/clock.h"
#include "platform/com_port_option.h"
#include "platform/tcp_link.h"
#include "platform/telnet_stream.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// A network serial server in the test's own process, behind the connection a network port talks
// through: it greets with its options as a real server does, answers COM-PORT requests and sends
// what the test puts on the wire. Time is the VirtualClock's.
class ScriptedTelnetPeer {
public:
    explicit ScriptedTelnetPeer(VirtualClock& clock) : Clock(clock) {}

    VirtualClock& Clock;

    // The script.
    bool RefuseConnection = false;
    bool RefuseComPort = false;                      // DONT COM-PORT-OPTION
    uint32_t AnswerDelayMs = 0;                      // every answer lands this long after its request
    std::set<ComPortCommand> Unanswered;             // requests it never answers (SET-CONTROL on a pty)
    std::map<ComPortCommand, uint32_t> Kept;         // answers another value than the one asked
    std::vector<uint8_t> TurnAwayWords;              // written after the greeting, then the connection closes

    // What happened.
    std::vector<uint8_t> Wire;                       // every byte the port sent, as sent
    std::vector<uint8_t> Data;                       // the data bytes among them
    std::vector<TelnetCommand> Commands;             // the commands among them
    uint32_t RateNow = 115200;

    // Bytes on the wire towards the port, landing now.
    void Push(const std::vector<uint8_t>& wire) { Land(wire, 0); }
    void CloseConnection() { closedAt_ = Clock.Now; }

    std::unique_ptr<ByteLink> Link();

private:
    friend class ScriptedTelnetLink;
    struct Landing {
        uint32_t At;
        std::vector<uint8_t> Bytes;
    };
    void Land(const std::vector<uint8_t>& bytes, uint32_t delay) { incoming_.push_back({Clock.Now + delay, bytes}); }
    void Greet();
    void Take(const uint8_t* data, size_t count);
    void Answer(const TelnetCommand& command);

    TelnetDecoder decoder_;
    std::vector<Landing> incoming_;
    std::optional<uint32_t> closedAt_;
};
