// Any bytes as a .rom image: its trailer, its pages for every page size in use, and the head that
// the 241 bootloader replaces.

#include "fuzz/fuzz_check.h"
#include "link/firmware_image.h"
#include "tests/support/temp_folder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// The pages of 244/241/252 and of the 240 device types, and odd sizes around the trailer.
constexpr std::size_t PageSizes[] = {4096, 2048, 1536, 256, 128, 64, 7, 6, 1, 0};

void ReadPages(const FirmwareImage& image)
{
    for (const std::size_t pageSize : PageSizes) {
        const std::size_t count = image.PageCount(pageSize);
        FuzzCheck(count * pageSize <= image.Size(), "the pages reach beyond the image");
        unsigned sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto page = image.Page(i, pageSize);
            FuzzCheck(page.size() == pageSize, "a page of the wrong size");
            for (const uint8_t b : page)
                sum += b;
        }
        bool refused = false;
        try {
            image.Page(count, pageSize);
        } catch (const std::out_of_range&) {
            refused = true;
        }
        FuzzCheck(refused, "a page past the last whole one was given");
        (void)sum;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TempFolder folder;
    const std::vector<uint8_t> bytes(data, data + size);

    const auto path = folder / "image.rom";
    WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
    // A file the reader refuses is still parsed in memory, as the tests build images.
    FirmwareImage image(bytes);
    try {
        image = FirmwareImage::Load(path.string());
    } catch (const FirmwareFileError&) {
    }
    FuzzCheck(std::vector<uint8_t>(image.Bytes().begin(), image.Bytes().end()) == bytes,
              "the image read differs from the file");

    const auto trailer = image.Trailer();
    FuzzCheck(trailer.has_value() == (size >= ImageTrailer::Size), "a trailer where none fits, or none");
    if (trailer)
        FuzzCheck(trailer->McuType == data[size - ImageTrailer::Size], "the trailer's type is not its first byte");
    ReadPages(image);

    const std::array<uint8_t, FirmwareImage::HeadSize> head{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02};
    image.ReplaceHead(head);
    FuzzCheck(image.Size() == size, "replacing the head changed the size");
    for (std::size_t i = 0; i < size; ++i)
        FuzzCheck(image.Bytes()[i] == (i < head.size() ? head[i] : data[i]), "the head replaced the wrong bytes");
    ReadPages(image);
    return 0;
}
