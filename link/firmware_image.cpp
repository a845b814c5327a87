#include "link/firmware_image.h"

#include "common/messages.h"

#include <algorithm>
#include <fstream>

const char* const NoFirmwareFileMessage = "Файл прошивки не выбран.";
const char* const UnreadableFirmwareFileFormat = "Не могу прочитать файл %s.";

namespace {
[[noreturn]] void FailToRead(const std::string& fileName)
{
    throw FirmwareFileError(WithFileName(UnreadableFirmwareFileFormat, fileName));
}
}  // namespace

FirmwareImage FirmwareImage::Load(const std::string& fileName)
{
    if (fileName.empty())
        throw FirmwareFileError(NoFirmwareFileMessage);
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        FailToRead(fileName);
    std::vector<uint8_t> bytes;
    char chunk[65536];
    // A folder opens but fails on its first read: bad() tells that from the end of a file.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (in.bad())
        FailToRead(fileName);
    return FirmwareImage(std::move(bytes));
}

std::optional<ImageTrailer> FirmwareImage::Trailer() const
{
    if (bytes_.size() < ImageTrailer::Size)
        return std::nullopt;
    const uint8_t* t = bytes_.data() + bytes_.size() - ImageTrailer::Size;
    ImageTrailer trailer;
    trailer.McuType = t[0];
    trailer.Version = static_cast<uint16_t>(t[1] | t[2] << 8);
    trailer.BaseAddress = static_cast<uint32_t>(t[3]) | static_cast<uint32_t>(t[4]) << 8 |
                          static_cast<uint32_t>(t[5]) << 16 | static_cast<uint32_t>(t[6]) << 24;
    return trailer;
}

std::size_t FirmwareImage::PageCount(std::size_t pageSize) const
{
    return pageSize == 0 ? 0 : bytes_.size() / pageSize;
}

std::span<const uint8_t> FirmwareImage::Page(std::size_t index, std::size_t pageSize) const
{
    if (index >= PageCount(pageSize))
        throw std::out_of_range("firmware page " + std::to_string(index) + " lies beyond the image");
    return Bytes().subspan(index * pageSize, pageSize);
}

void FirmwareImage::ReplaceHead(std::span<const uint8_t, HeadSize> head)
{
    std::copy_n(head.begin(), std::min(HeadSize, bytes_.size()), bytes_.begin());
}
