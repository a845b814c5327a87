#pragma once

#include "platform/serial_device.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The COM-PORT option of Telnet (RFC 2217): the client's requests and the server's answers, as the
// payload of a subnegotiation of option 44. The server answers a request with its code plus 100.
enum class ComPortCommand : uint8_t {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    PurgeData = 12,
};
constexpr uint8_t ComPortAnswerOffset = 100;

// SET-CONTROL values for the modem lines, PURGE-DATA values for the server's buffers.
constexpr uint8_t ControlDtrOn = 8;
constexpr uint8_t ControlDtrOff = 9;
constexpr uint8_t ControlRtsOn = 11;
constexpr uint8_t ControlRtsOff = 12;
constexpr uint8_t PurgeReceiveBuffer = 1;
constexpr uint8_t PurgeTransmitBuffer = 2;

std::vector<uint8_t> ComPortRequest(ComPortCommand command, uint32_t value);

// A server's answer to one of the commands above; nothing for any other subnegotiation.
struct ComPortAnswer {
    ComPortCommand Command;
    uint32_t Value = 0;
};
std::optional<ComPortAnswer> ParseComPortAnswer(const std::vector<uint8_t>& payload);

// Line settings in the option's codes and back. The option knows parity 1..5 (none, odd, even,
// mark, space) and stop sizes 1 (one), 2 (two), 3 (one and a half).
uint32_t ComPortParity(uint8_t parityCode);
uint32_t ComPortStopSize(uint8_t stopBitsCode);
std::optional<uint8_t> ParityFromComPort(uint32_t value);
std::optional<uint8_t> StopBitsFromComPort(uint32_t value);

// The trace's words for a request or an answer: "SET-BAUDRATE 115200", "SET-CONTROL RTS on".
std::string ComPortText(ComPortCommand command, uint32_t value);
