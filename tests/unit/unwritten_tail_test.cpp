/*
 * Builds firmware images in memory and checks how much program lies past the last whole page and
 * whether such an image is refused. A table row goes through Image for its bytes, TailOf for the
 * two counts and RequireNoProgramPastPages for the verdict, which is either a FirmwareFileError or
 * a plain return. Page size and trailer setting come from the same row throughout, so the counts
 * describe the image that was built.
 */
#include "link/bootloader_commands.h"
#include "link/downloads/bootloader_table.h"
#include "link/firmware_image.h"
#include "link/unwritten_tail.h"
#include "tests/support/rom_trailer.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Bytes = std::vector<uint8_t>;

// code bytes of program, erased flash up to body bytes, and the trailer when the variant reads one.
FirmwareImage Image(std::size_t code, std::size_t body, bool trailer)
{
    // code must not exceed body, because the loop below writes into these bytes by index. i % 251
    // is at most 250, so no program byte looks like erased 0xFF and the expected counts are exact.
    Bytes bytes(body, 0xFF);
    for (std::size_t i = 0; i < code; ++i)
        bytes[i] = static_cast<uint8_t>(i % 251);
    if (trailer) {
        const Bytes t = RomTrailer(1, 0x0100, 0x08000000);
        bytes.insert(bytes.end(), t.begin(), t.end());
    }
    return FirmwareImage(std::move(bytes));
}

TEST(UnwrittenTail, ProgramPastTheLastWholePageIsRefusedAndErasedFlashIsNot)
{
    // tailBytes leaves the trailer out. With 2100 bytes at 244 the file has 2107; one page of 2048
    // fits, 59 bytes remain, and without the 7 of the trailer that is 52.
    const struct {
        const char* name;
        const BootloaderVariant& variant;
        std::size_t pageSize;
        std::size_t code, body;
        std::size_t tailBytes, programmed;
        std::optional<std::string> message;  // none: not refused
    } cases[] = {
        // An image made for 244 (5008 bytes of code in 2048-byte pages) given to 252.
        {"244's image at 252", Bootloader252, 4096, 5008, 3 * 2048, 2048, 912,
         "остаётся 2048 байт, из них 912 не 0xFF: эта часть программы не была бы записана. Загрузка не начата. "
         "Размер файла ровно под страницы по 2048 байт: похоже, образ сделан для загрузчика 244."},
        {"whole pages and the trailer", Bootloader244, 2048, 5008, 3 * 2048, 0, 0, std::nullopt},
        {"erased flash only past the last page", Bootloader252, 4096, 4000, 3 * 2048, 2048, 0, std::nullopt},
        {"a trailer inside the last page is no tail", Bootloader244, 2048, 2040, 2041, 0, 0, std::nullopt},
        {"program past the pages fitting no other variant", Bootloader244, 2048, 2100, 2100, 52, 52,
         "остаётся 52 байт, из них 52 не 0xFF"},
        {"no trailer: every byte past the pages counts", Bootloader241, 1536, 1600, 1600, 64, 64,
         "(1536 байт) остаётся 64 байт"},
        {"240 at a type's page size", Bootloader240, 256, 300, 300, 44, 44, "(256 байт) остаётся 44 байт"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareImage image = Image(c.code, c.body, c.variant.ReadsTrailer);
        const UnwrittenTail tail = TailOf(image, c.pageSize, c.variant.ReadsTrailer);
        EXPECT_EQ(tail.Bytes, c.tailBytes);
        EXPECT_EQ(tail.Programmed, c.programmed);
        try {
            RequireNoProgramPastPages(image, c.pageSize, c.variant, "fw.rom");
            EXPECT_FALSE(c.message) << "not refused";
        } catch (const FirmwareFileError& e) {
            // Ends the test if a row without a message was refused, since *c.message below needs a
            // value.
            ASSERT_TRUE(c.message) << e.what();
            EXPECT_THAT(e.what(), HasSubstr("В файле fw.rom после последней целой страницы"));
            EXPECT_THAT(e.what(), HasSubstr(*c.message));
            if (c.variant.Address != Bootloader252.Address) {
                EXPECT_THAT(e.what(), Not(HasSubstr("похоже")));
            }
        }
    }
}

}  // namespace
