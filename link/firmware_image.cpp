#include "link/firmware_image.h"

#include "common/messages.h"

#include "platform/file_names.h"
#include "platform/read_problem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {
[[noreturn]] void FailToRead(const std::string& fileName) { throw FirmwareFileError(UnreadableFileText(fileName)); }

// Looked up without opening the file.
std::filesystem::file_type TypeOf(const std::string& fileName)
{
    std::error_code ec;
    return std::filesystem::status(SystemPath(fileName), ec).type();
}

bool Missing(std::filesystem::file_type type)
{
    // A lookup that fails reports its error in the type, not as an exception, and counts as
    // missing here.
    return type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none;
}
}  // namespace

FirmwareImage FirmwareImage::Load(const std::string& fileName)
{
    if (fileName.empty())
        throw FirmwareFileError(Text(NoFirmwareFileMessage));
    // A device such as /dev/zero never ends and a pipe blocks the open: neither may be read.
    if (const auto type = TypeOf(fileName); type != std::filesystem::file_type::regular && !Missing(type))
        throw FirmwareFileError(Text(NotRegularFirmwareFileFormat, {{"file", ShownFileName(fileName)}}));
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        FailToRead(fileName);
    std::vector<uint8_t> bytes;
    // The last read usually comes up short and fails, yet its bytes count: 70000 bytes arrive as
    // 65536, then 4464, and the third read gets 0 and ends the loop.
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
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    trailer.BaseAddress = static_cast<uint32_t>(t[3]) | static_cast<uint32_t>(t[4]) << 8 |
                          static_cast<uint32_t>(t[5]) << 16 | static_cast<uint32_t>(t[6]) << 24;
    return trailer;
}

std::size_t FirmwareImage::PageCount(std::size_t pageSize) const
{
    // 1000 bytes in pages of 256 give 3 pages and leave 232 bytes over. A page size of 0 gives no
    // pages instead of a division by zero.
    return pageSize == 0 ? 0 : bytes_.size() / pageSize;
}

std::span<const uint8_t> FirmwareImage::Page(std::size_t index, std::size_t pageSize) const
{
    // This also keeps the subspan below within the bytes, which it does not check itself.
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
    // A page size of 0 ends in the error too, as it counts no pages.
    if (image.PageCount(pageSize) > 0)
        return;
    throw FirmwareFileError(Text("link.no-whole-page", {{"file", ShownFileName(fileName)},
                                                        {"page-size", pageSize},
                                                        {"size", image.Size()}}),
                            "image-no-whole-page");
}

std::string UnreadableFileText(const std::string& fileName)
{
    const std::string file = ShownFileName(fileName);
    if (const std::string reason = FileReadProblem(fileName); !reason.empty())
        return Text("link.firmware-file-unreadable-because", {{"file", file}, {"reason", reason}});
    return Text(UnreadableFirmwareFileFormat, {{"file", file}});
}

std::optional<std::string> FirmwareFileProblem(const std::string& fileName)
{
    const auto type = TypeOf(fileName);
    if (type == std::filesystem::file_type::regular)
        return std::nullopt;
    if (Missing(type))
        return Text(FileNotFoundFormat, {{"file", ShownFileName(fileName)}});
    return Text(NotRegularFirmwareFileFormat, {{"file", ShownFileName(fileName)}});
}
