/*
 * Translates between the program's values and the bytes of the COM-PORT option. ComPortRequest
 * builds a payload and ParseComPortAnswer takes one apart, both treating the baud rate as the one
 * four-byte value. Two tables map parity and stop bits in both directions, and ComPortText words a
 * command for the trace.
 */
#include "platform/com_port_option.h"

#include <algorithm>
#include <iterator>

namespace {

// The position in each table is our code and the entry is the option's, so reordering the entries
// changes both directions at once.
constexpr uint32_t ParityCodes[] = {1, 2, 3, 4, 5};  // by our codes 0..4
constexpr uint32_t StopSizes[] = {1, 3, 2};          // by our codes 0..2

bool Known(uint8_t code)
{
    switch (static_cast<ComPortCommand>(code)) {
    case ComPortCommand::SetBaudRate:
    case ComPortCommand::SetDataSize:
    case ComPortCommand::SetParity:
    case ComPortCommand::SetStopSize:
    case ComPortCommand::SetControl:
    case ComPortCommand::PurgeData: return true;
    }
    // The cast accepts any byte, so codes outside the enum end up here.
    return false;
}

const char* CommandName(ComPortCommand command)
{
    switch (command) {
    case ComPortCommand::SetBaudRate: return "SET-BAUDRATE";
    case ComPortCommand::SetDataSize: return "SET-DATASIZE";
    case ComPortCommand::SetParity: return "SET-PARITY";
    case ComPortCommand::SetStopSize: return "SET-STOPSIZE";
    case ComPortCommand::SetControl: return "SET-CONTROL";
    case ComPortCommand::PurgeData: return "PURGE-DATA";
    }
    return "?";
}

std::string ControlText(uint32_t value)
{
    switch (value) {
    case ControlDtrOn: return "DTR on";
    case ControlDtrOff: return "DTR off";
    case ControlRtsOn: return "RTS on";
    case ControlRtsOff: return "RTS off";
    }
    return std::to_string(value);
}

template <size_t N>
std::optional<uint8_t> CodeOf(const uint32_t (&table)[N], uint32_t value)
{
    // Stop size 3 is found at position 1 and so gives our code 1; a value not in the table gives
    // nothing.
    const auto at = std::find(std::begin(table), std::end(table), value);
    if (at == std::end(table))
        return std::nullopt;
    return static_cast<uint8_t>(at - std::begin(table));
}

} // namespace

std::vector<uint8_t> ComPortRequest(ComPortCommand command, uint32_t value)
{
    std::vector<uint8_t> payload{static_cast<uint8_t>(command)};
    // The baud rate goes high byte first: 115200 becomes 1, 0, 1, 194, 0 with the command in
    // front. Other commands send only the low byte of value.
    if (command == ComPortCommand::SetBaudRate)
        for (int shift = 24; shift >= 0; shift -= 8)
            payload.push_back(static_cast<uint8_t>(value >> shift));
    else
        payload.push_back(static_cast<uint8_t>(value));
    return payload;
}

std::optional<ComPortAnswer> ParseComPortAnswer(const std::vector<uint8_t>& payload)
{
    // The size is checked first because both bytes are read below. Code 101 answers SetBaudRate,
    // while 111 leaves 11, which is no command, and gives nothing.
    if (payload.size() < 2 || payload[0] < ComPortAnswerOffset || !Known(payload[0] - ComPortAnswerOffset))
        return std::nullopt;
    const auto command = static_cast<ComPortCommand>(payload[0] - ComPortAnswerOffset);
    if (command != ComPortCommand::SetBaudRate)
        return ComPortAnswer{command, payload[1]};
    // The code and four value bytes are needed; bytes after them are ignored.
    if (payload.size() < 5)
        return std::nullopt;
    return ComPortAnswer{command, static_cast<uint32_t>(payload[1]) << 24 | static_cast<uint32_t>(payload[2]) << 16 |
                                      static_cast<uint32_t>(payload[3]) << 8 | payload[4]};
}

// A code outside the table gives 0, which in the option asks for the current setting instead of
// changing it.
uint32_t ComPortParity(uint8_t parityCode) { return parityCode < std::size(ParityCodes) ? ParityCodes[parityCode] : 0; }

uint32_t ComPortStopSize(uint8_t stopBitsCode) { return stopBitsCode < std::size(StopSizes) ? StopSizes[stopBitsCode] : 0; }

std::optional<uint8_t> ParityFromComPort(uint32_t value) { return CodeOf(ParityCodes, value); }

std::optional<uint8_t> StopBitsFromComPort(uint32_t value) { return CodeOf(StopSizes, value); }

std::string ComPortText(ComPortCommand command, uint32_t value)
{
    const std::string name = CommandName(command);
    if (command == ComPortCommand::SetControl)
        return name + " " + ControlText(value);
    return name + " " + std::to_string(value);
}
