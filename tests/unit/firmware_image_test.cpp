#include "link/firmware_image.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

// McuType 5A, Version bytes 34 12, BaseAddress bytes 78 56 34 12.
constexpr std::array<uint8_t, 7> TrailerBytes = {0x5A, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};

// size bytes of a running pattern, the last seven of them the trailer above (or its tail).
std::vector<uint8_t> MakeImage(std::size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    // Below seven bytes just the tail of the trailer fits: size 3 gives 56 34 12. Without the
    // minimum the copy would start before the vector.
    const std::size_t n = std::min(size, TrailerBytes.size());
    std::copy(TrailerBytes.end() - n, TrailerBytes.end(), bytes.end() - n);
    return bytes;
}

// The page count is the size divided by the page size, rounded down, with the trailer not taken
// off first. 3 * 2048 + 7 = 6151 bytes make three pages of 2048 but one of 4096. A page size of
// zero gives no pages instead of a division by zero.
TEST(FirmwareImage, CutsWholePagesAndReadsTheTrailerFromTheEnd)
{
    const struct {
        const char* name;
        std::size_t size;
        std::size_t pageSize;
        std::size_t pages;
    } cases[] = {
        {"N pages and the trailer", 3 * 2048 + 7, 2048, 3},
        {"trailer ends the last page", 2 * 2048, 2048, 2},
        {"trailer starts in the last page", 2048 + 3, 2048, 1},
        {"bytes between the last page and the trailer", 2048 + 100, 2048, 1},
        {"shorter than a page", 100, 2048, 0},
        {"just the trailer", 7, 2048, 0},
        {"larger pages", 3 * 2048 + 7, 4096, 1},
        {"no page size", 100, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareImage image(MakeImage(c.size));
        ASSERT_EQ(image.Size(), c.size);
        ASSERT_EQ(image.PageCount(c.pageSize), c.pages);
        for (std::size_t k = 0; k < c.pages; ++k) {
            const auto page = image.Page(k, c.pageSize);
            ASSERT_EQ(page.size(), c.pageSize);
            EXPECT_TRUE(std::equal(page.begin(), page.end(), image.Bytes().begin() + k * c.pageSize)) << k;
        }
        // The first index past the end. Where there are no pages this is page 0, which must be
        // refused too.
        EXPECT_THROW(image.Page(c.pages, c.pageSize), std::out_of_range);

        const auto trailer = image.Trailer();
        ASSERT_TRUE(trailer);
        EXPECT_EQ(trailer->McuType, 0x5A);
        EXPECT_EQ(trailer->Version, 0x1234);  // stored low byte first
        EXPECT_EQ(trailer->BaseAddress, 0x12345678u);
    }
}

TEST(FirmwareImage, ShorterThanTheTrailerHasNone)
{
    for (std::size_t size = 0; size < 7; ++size) {
        const FirmwareImage image(MakeImage(size));
        EXPECT_FALSE(image.Trailer()) << size;
        EXPECT_EQ(image.PageCount(2048), 0u);
    }
}

TEST(FirmwareImage, HeadIsReplacedInTheCopyOnly)
{
    // Six bytes go over the start. An image of four takes the first four and does not grow, and an
    // empty one stays empty.
    const std::array<uint8_t, 6> head = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    const struct {
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 7, 8}},
        {{1, 2, 3, 4}, {0xA0, 0xA1, 0xA2, 0xA3}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        FirmwareImage image(c.before);
        image.ReplaceHead(head);
        EXPECT_EQ(std::vector<uint8_t>(image.Bytes().begin(), image.Bytes().end()), c.after);
    }
}

TEST(FirmwareImage, LoadsTheWholeFileAsItIs)
{
    TempFolder folder;
    const auto path = folder / "прошивка.rom";
    // The length 5 is passed because the text starts with a zero byte, where a plain C string
    // would end. Line ends and 0x1A are bytes that text-mode reading can alter on some platforms,
    // and the total of 70005 bytes is more than a 16-bit size can hold.
    const std::string bytes = std::string("\0\r\n\x1A\xFF", 5) + std::string(70000, '\x5A');
    WriteFileBytes(path, bytes);
    const FirmwareImage image = FirmwareImage::Load(path.string());
    EXPECT_EQ(std::string(image.Bytes().begin(), image.Bytes().end()), bytes);
    EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST(FirmwareImage, LoadFailuresNameTheFile)
{
    TempFolder folder;
    const std::string missing = (folder / "нет.rom").string();
    const std::string directory = folder.Path().string();
    const struct {
        std::string fileName;
        std::string message;
    } cases[] = {
        {missing, "Не могу прочитать файл " + missing + ": нет такого файла или каталога."},
        {directory, directory + " не файл прошивки: это устройство, канал или папка, а не обычный файл."},
        {"", "Файл прошивки не выбран."},
    };
    for (const auto& c : cases) {
        try {
            FirmwareImage::Load(c.fileName);
            ADD_FAILURE() << "no error for " << c.fileName;
        } catch (const FirmwareFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
