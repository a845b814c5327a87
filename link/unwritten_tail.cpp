/*
 * Stops a download that would leave program bytes unwritten. RequireNoProgramPastPages has TailOf
 * cut out the bytes past the whole pages, with UnwrittenBytes giving their number, and count those
 * that are not 0xFF. A wholly erased tail passes, as does an empty one; otherwise the error is
 * thrown, with a hint from MadeFor when another variant's pages fit.
 */
#include "link/unwritten_tail.h"

#include "common/text.h"
#include "link/downloads/bootloader_table.h"
#include "link/firmware_image.h"
#include "platform/file_names.h"

#include <algorithm>

namespace {
constexpr uint8_t Erased = 0xFF;

// The other variant of the same kind (with or without a trailer) whose whole pages the file
// fills exactly: the one the image was most likely made for.
const BootloaderVariant* MadeFor(const FirmwareImage& image, std::size_t pageSize, const BootloaderVariant& chosen)
{
    const std::size_t body = image.Size() - (chosen.ReadsTrailer ? ImageTrailer::Size : 0);
    // The first match in table order wins: a body of 192 bytes refused for 128-byte pages fits a
    // fixed variant with 64-byte pages.
    for (const BootloaderVariant& variant : Bootloaders)
        if (variant.ReadsTrailer == chosen.ReadsTrailer && variant.Pages == PageRule::Fixed && variant.PageSize != pageSize &&
            body > 0 && body % variant.PageSize == 0)
            return &variant;
    return nullptr;
}
}  // namespace

std::size_t UnwrittenBytes(std::size_t size, std::size_t pageSize, bool trailer)
{
    if (pageSize == 0)
        return size;
    const std::size_t rest = size % pageSize;
    if (!trailer)
        return rest;
    // Only what precedes the trailer counts: 300 bytes in 128-byte pages leave 44, so 37 with a
    // trailer. A rest of seven bytes or fewer gives 0.
    return rest > ImageTrailer::Size ? rest - ImageTrailer::Size : 0;
}

UnwrittenTail TailOf(const FirmwareImage& image, std::size_t pageSize, bool trailer)
{
    // An empty tail here means that RequireNoProgramPastPages lets the image through.
    if (pageSize == 0)
        return {};
    const std::size_t written = image.PageCount(pageSize) * pageSize;
    // PageCount must count whole pages only, as subspan does not check that the range lies inside
    // the image.
    const auto tail = image.Bytes().subspan(written, UnwrittenBytes(image.Size(), pageSize, trailer));
    UnwrittenTail result;
    result.Bytes = tail.size();
    result.Programmed = static_cast<std::size_t>(std::ranges::count_if(tail, [](uint8_t b) { return b != Erased; }));
    return result;
}

void RequireNoProgramPastPages(const FirmwareImage& image, std::size_t pageSize, const BootloaderVariant& variant,
                               const std::string& fileName)
{
    const UnwrittenTail tail = TailOf(image, pageSize, variant.ReadsTrailer);
    if (tail.Programmed == 0)
        return;
    std::string text = Text("link.unwritten-tail", {{"file", ShownFileName(fileName)},
                                                    {"page-size", pageSize},
                                                    {"bytes", tail.Bytes},
                                                    {"programmed", tail.Programmed}});
    if (const BootloaderVariant* other = MadeFor(image, pageSize, variant))
        text += " " + Text("link.unwritten-tail.made-for", {{"page-size", other->PageSize}, {"address", other->Address}});
    throw FirmwareFileError(text, "image-tail-unwritten");
}
