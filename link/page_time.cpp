/*
 * Estimates how long one flash page keeps the line busy, from the frame overheads, the piece size
 * and the bootloader variant. PageLineBytes counts the traffic; PageLineSeconds converts it at the
 * port's rate and adds the pauses between requests.
 */
#include "link/page_time.h"

#include "link/bootloader_commands.h"
#include "link/line_time.h"
#include "link/rs_link.h"

namespace {
// The reply's status and the result that a WritePage reply carries where the variant reads them.
constexpr uint32_t WriteStatusBytes = 2;
} // namespace

uint32_t PageLineBytes(const BootloaderCommands& commands)
{
    const BootloaderVariant& variant = commands.Variant();
    const FrameLayout layout = commands.Link().Layout();
    // One LoadPiece exchange: the request carries one byte besides the piece's data, and its reply
    // is counted as bare overhead.
    const uint32_t piece = layout.RequestOverhead() + 1 + commands.PieceSize + layout.ReplyOverhead();
    const uint32_t write = layout.RequestOverhead() + variant.PageAddressBytes + layout.ReplyOverhead() +
                           (variant.ReadsStatus ? WriteStatusBytes : 0);
    return commands.PiecesPerPage() * piece + write;
}

double PageLineSeconds(const BootloaderCommands& commands)
{
    const TZr_RS& link = commands.Link();
    // The extra request is WritePage: a page of 4 pieces makes 5 requests, and so 5 pauses where
    // the port is not RS-232.
    const uint32_t requests = commands.PiecesPerPage() + 1;
    const double pauses = link.PortType != Rs232 ? requests * TZr_RS::TransactPauseMs / 1000.0 : 0;
    return LineSeconds(link, PageLineBytes(commands)) + pauses;
}
