/*
 * Checks that the byte count computed for one page equals the bytes that really pass when the page
 * is sent. For each bootloader, frame layout and port type it queues one good reply per expected
 * exchange, sends the pieces and the page write over the scripted line, and adds up both
 * directions.
 */
#include "link/bootloader_commands.h"
#include "link/downloads/bootloader_table.h"
#include "link/downloads/download_steps.h"
#include "link/page_time.h"
#include "link/typed_devices.h"
#include "tests/support/scripted_link.h"

#include <numeric>
#include <vector>

namespace {

class PageTimeTest : public ScriptedLinkTest {
protected:
    // A device's shortest good reply in the link's layout: status 0, then the payload.
    std::vector<uint8_t> GoodReply(uint8_t address, size_t payload)
    {
        const FrameLayout layout = link->Layout();
        std::vector<uint8_t> frame(static_cast<size_t>(layout.ReplyPayloadOffset()) + payload, 0);
        // The length counts the checksum byte that is appended last. It goes low byte first, with
        // a high byte only in the long layout.
        const size_t length = frame.size() + 1;
        frame[0] = static_cast<uint8_t>(length);
        if (layout.LongLength)
            frame[1] = static_cast<uint8_t>(length >> 8);
        frame[static_cast<size_t>(layout.AddressOffset())] = address;
        if (layout.StatusOffset() > layout.AddressOffset() + 1)
            frame[static_cast<size_t>(layout.AddressOffset()) + 1] = 1;  // the marker word
        return WithChecksum(frame);
    }
};

// The line-time estimate before the pages, and the latency note after them, count on this: what
// the page time counts is what the link writes and the device answers, in every layout.
TEST_F(PageTimeTest, APagesBytesOnTheLineAreTheOnesTheLinkWritesAndReads)
{
    OpenLink();
    const TypedDevice& typed = TypedDevices[0];
    for (const BootloaderVariant& variant : Bootloaders) {
        for (int flags = 0; flags < 4; ++flags) {
            for (uint8_t portType = 0; portType <= 2; ++portType) {
                SCOPED_TRACE(testing::Message() << int{variant.Address} << " layout " << flags << " port type "
                                                << int{portType});
                link->ShortHeader = (flags & 1) != 0;
                link->LongLength = (flags & 2) != 0;
                link->SetPortType(portType);
                // With port type 2 the line returns what was written. The link has to read that
                // echo away, and it must not count as reply bytes.
                line.Echo = portType == 2;
                line.Writes.clear();
                BootloaderCommands commands(*link, variant);
                // Such a variant takes its page and piece size from the device, so the first typed
                // device lends them here.
                if (variant.Pages == PageRule::FromTypeCode) {
                    commands.PageSize = typed.PageSize;
                    commands.PieceSize = typed.PieceSize;
                }
                size_t replied = 0;
                // One round more than there are pieces: the last reply answers the page write and
                // has two payload bytes if the variant reads a status.
                for (uint32_t i = 0; i <= commands.PiecesPerPage(); ++i) {
                    const bool write = i == commands.PiecesPerPage();
                    const auto reply = GoodReply(variant.Address, write && variant.ReadsStatus ? 2 : 0);
                    replied += reply.size();
                    line.Responses.push_back(ScriptedSerial::Bytes(reply));
                }
                const std::vector<uint8_t> page(commands.PageSize, 0x5A);
                SendPieces(commands, page);
                commands.WritePage(0, 0);

                // Empty queues show that the number of exchanges was right and that no reply or
                // echo byte was left unread.
                EXPECT_TRUE(line.Responses.empty());
                EXPECT_TRUE(line.Incoming.empty());
                const size_t written = std::accumulate(line.Writes.begin(), line.Writes.end(), size_t{0},
                                                       [](size_t n, const auto& w) { return n + w.size(); });
                EXPECT_EQ(PageLineBytes(commands), written + replied);
            }
        }
    }
}

} // namespace
