// Any bytes as a network serial server's stream, through the Telnet decoder and the COM-PORT
// answers.
//
// Promises: where the stream is cut into pieces changes nothing (byte 0 picks the cut); no
// subnegotiation grows past its cap; and any data, escaped on the way out, decodes to itself with
// no command.

#include "fuzz/fuzz_check.h"
#include "platform/com_port_option.h"
#include "platform/telnet_stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

bool SameCommands(const std::vector<TelnetCommand>& a, const std::vector<TelnetCommand>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].What != b[i].What || a[i].Verb != b[i].Verb || a[i].Option != b[i].Option ||
            a[i].Payload != b[i].Payload)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t cut = data[0] % size;
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;

    TelnetDecoder whole;
    std::vector<uint8_t> wholeData;
    std::vector<TelnetCommand> wholeCommands;
    whole.Feed(stream, length, wholeData, wholeCommands);

    TelnetDecoder pieces;
    std::vector<uint8_t> piecesData;
    std::vector<TelnetCommand> piecesCommands;
    pieces.Feed(stream, cut, piecesData, piecesCommands);
    pieces.Feed(stream + cut, length - cut, piecesData, piecesCommands);

    FuzzCheck(wholeData == piecesData, "the cut changed the data");
    FuzzCheck(SameCommands(wholeCommands, piecesCommands), "the cut changed the commands");
    FuzzCheck(wholeData.size() <= length, "more data than bytes");
    for (const TelnetCommand& command : wholeCommands) {
        FuzzCheck(command.Payload.size() <= telnet::MaxSubnegotiation, "a subnegotiation past its cap");
        if (command.What == TelnetCommand::Kind::Subnegotiation && command.Option == telnet::ComPortOption)
            ParseComPortAnswer(command.Payload);
    }

    std::vector<uint8_t> escaped;
    AppendTelnetData(escaped, stream, length);
    TelnetDecoder back;
    std::vector<uint8_t> backData;
    std::vector<TelnetCommand> backCommands;
    back.Feed(escaped.data(), escaped.size(), backData, backCommands);
    FuzzCheck(backData == std::vector<uint8_t>(stream, stream + length), "escaped data did not come back");
    FuzzCheck(backCommands.empty(), "escaped data read as a command");
    return 0;
}
