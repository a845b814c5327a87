#include "link/line_time.h"

#include "link/bootloader_commands.h"
#include "link/rs_link.h"

namespace {
// The pause that Transact makes before each request on an RS-422/485 line.
constexpr double TransactPauseSeconds = 0.002;
// The reply's status and the result that a WritePage reply carries where the variant reads them.
constexpr uint32_t WriteStatusBytes = 2;

// Length field, address, marker word, command or status, checksum.
uint32_t FrameOverhead(const TZr_RS& link) { return (link.LongLength ? 2 : 1) + 1 + (link.ShortHeader ? 0 : 2) + 1 + 1; }
} // namespace

double CharacterBits(const TZr_RS& link)
{
    const double stopBits = link.StopBits == 0 ? 1 : link.StopBits == 1 ? 1.5 : 2;
    return 1 + link.ByteSize + (link.Parity != 0 ? 1 : 0) + stopBits;
}

double LineSeconds(const TZr_RS& link, uint32_t bytes)
{
    return link.BaudRate == 0 ? 0 : bytes * CharacterBits(link) / link.BaudRate;
}

double PageLineSeconds(const BootloaderCommands& commands)
{
    const BootloaderVariant& variant = commands.Variant();
    const TZr_RS& link = commands.Link();
    const uint32_t overhead = FrameOverhead(link);
    const uint32_t piece = (overhead + 1 + commands.PieceSize) + overhead;
    const uint32_t write =
        (overhead + variant.PageAddressBytes) + (overhead + (variant.ReadsStatus ? WriteStatusBytes : 0));
    const uint32_t requests = commands.PiecesPerPage() + 1;
    const double pauses = link.PortType != 0 ? requests * TransactPauseSeconds : 0;
    return LineSeconds(link, commands.PiecesPerPage() * piece + write) + pauses;
}
