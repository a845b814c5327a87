#include "link/firmware_image.h"

#include "common/messages.h"

#include "platform/file_names.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

const char* const NoFirmwareFileMessage = "Файл прошивки не выбран.";
const char* const UnreadableFirmwareFileFormat = "Не могу прочитать файл %s.";
const char* const NotRegularFirmwareFileFormat =
    "%s не файл прошивки: это устройство, канал или папка, а не обычный файл.";
const char* const FileNotFoundFormat = "Не могу найти файл %s.";

namespace {
[[noreturn]] void FailToRead(const std::string& fileName)
{
    throw FirmwareFileError(WithFileName(UnreadableFirmwareFileFormat, fileName));
}

// Looked up without opening the file.
std::filesystem::file_type TypeOf(const std::string& fileName)
{
    std::error_code ec;
    return std::filesystem::status(SystemPath(fileName), ec).type();
}

bool Missing(std::filesystem::file_type type)
{
    return type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none;
}
}  // namespace

FirmwareImage FirmwareImage::Load(const std::string& fileName)
{
    if (fileName.empty())
        throw FirmwareFileError(NoFirmwareFileMessage);
    // A device such as /dev/zero never ends and a pipe blocks the open: neither may be read.
    if (const auto type = TypeOf(fileName); type != std::filesystem::file_type::regular && !Missing(type))
        throw FirmwareFileError(WithFileName(NotRegularFirmwareFileFormat, fileName));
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

void RequireWholePage(const FirmwareImage& image, std::size_t pageSize, const std::string& fileName)
{
    if (image.PageCount(pageSize) > 0)
        return;
    const std::string format = "В файле %s нет ни одной целой страницы (" + std::to_string(pageSize) +
                               " байт, а в файле " + std::to_string(image.Size()) +
                               "): записывать нечего, устройство не тронуто.";
    throw FirmwareFileError(WithFileName(format, fileName), "image-no-whole-page");
}

std::optional<std::string> FirmwareFileProblem(const std::string& fileName)
{
    const auto type = TypeOf(fileName);
    if (type == std::filesystem::file_type::regular)
        return std::nullopt;
    if (Missing(type))
        return WithFileName(FileNotFoundFormat, fileName);
    return WithFileName(NotRegularFirmwareFileFormat, fileName);
}
