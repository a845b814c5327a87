#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The Telnet layer of a network serial port: data bytes and commands share one stream, where 0xFF
// (IAC) starts a command and a data byte 0xFF travels doubled.
namespace telnet {
constexpr uint8_t IAC = 255;
constexpr uint8_t DONT = 254;
constexpr uint8_t DO = 253;
constexpr uint8_t WONT = 252;
constexpr uint8_t WILL = 251;
constexpr uint8_t SB = 250;
constexpr uint8_t SE = 240;

constexpr uint8_t BinaryOption = 0;
constexpr uint8_t EchoOption = 1;
constexpr uint8_t SuppressGoAheadOption = 3;
constexpr uint8_t ComPortOption = 44;

// A longer subnegotiation is cut to this length: no answer of the COM-PORT option comes near it.
constexpr size_t MaxSubnegotiation = 64;
} // namespace telnet

// What the peer said besides data: an option verb (WILL, WONT, DO, DONT) with its option, a
// subnegotiation (SB option bytes... SE) or a bare command (NOP, GA, AYT...).
struct TelnetCommand {
    enum class Kind { Option, Subnegotiation, Other };
    Kind What = Kind::Other;
    uint8_t Verb = 0;              // Option: the verb; Other: the command byte
    uint8_t Option = 0;            // Option and Subnegotiation
    std::vector<uint8_t> Payload;  // Subnegotiation: the bytes after the option, unescaped
};

// Splits the incoming stream into data and commands. Fed in pieces as they arrive: a command cut
// between two pieces is completed by the next.
class TelnetDecoder {
public:
    // Appends the data bytes to data and the commands to commands.
    void Feed(const uint8_t* in, size_t count, std::vector<uint8_t>& data, std::vector<TelnetCommand>& commands);

private:
    enum class State { Data, Command, Option, SubOption, Sub, SubCommand };
    State state_ = State::Data;
    TelnetCommand pending_;
};

// The data bytes as they travel: each 0xFF doubled.
void AppendTelnetData(std::vector<uint8_t>& out, const uint8_t* data, size_t count);
void AppendTelnetOption(std::vector<uint8_t>& out, uint8_t verb, uint8_t option);
void AppendTelnetSubnegotiation(std::vector<uint8_t>& out, uint8_t option, const std::vector<uint8_t>& payload);
