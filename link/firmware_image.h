#pragma once

#include "common/text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A firmware file that cannot be loaded; the message is for the user and names the file.
class FirmwareFileError : public std::runtime_error {
public:
    // `code` names the failure for scripts (see ShowError).
    explicit FirmwareFileError(const std::string& message, const char* code = "image-unreadable")
        : std::runtime_error(message), code_(code)
    {
    }
    const char* Code() const { return code_; }

private:
    const char* code_;
};

// The last seven bytes of a .rom file, multi-byte fields little-endian.
struct ImageTrailer {
    static constexpr std::size_t Size = 7;

    uint8_t McuType = 0;
    uint16_t Version = 0;  // low byte first, as the Identify reply holds it
    uint32_t BaseAddress = 0;
};

// The in-memory copy of a firmware file that one download run owns. The file is not kept open
// and never changed.
class FirmwareImage {
public:
    // The head that one bootloader variant takes from the device in place of the file's own.
    static constexpr std::size_t HeadSize = 6;

    explicit FirmwareImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // Reads the whole file; a missing, unreadable or unnamed file, or a name that is no regular
    // file (a device, a pipe, a folder), raises FirmwareFileError without anything being read.
    static FirmwareImage Load(const std::string& fileName);

    std::span<const uint8_t> Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

    // Nothing for a file shorter than the trailer: the download sequences take that as a type and
    // version mismatch.
    std::optional<ImageTrailer> Trailer() const;

    // Whole pages from offset 0, the trailer counted in the size: the bytes after the last whole
    // page are never part of a page.
    std::size_t PageCount(std::size_t pageSize) const;
    // Raises std::out_of_range for an index at or beyond PageCount(pageSize).
    std::span<const uint8_t> Page(std::size_t index, std::size_t pageSize) const;

    // Puts the given bytes over the start of the copy; a file shorter than them takes what fits.
    void ReplaceHead(std::span<const uint8_t, HeadSize> head);

private:
    std::vector<uint8_t> bytes_;
};

// Raises FirmwareFileError unless the image holds at least one whole page of this size: a
// download would otherwise erase or finish a device without writing anything into it.
void RequireWholePage(const FirmwareImage& image, std::size_t pageSize, const std::string& fileName);

// Nothing when the name is a regular file; otherwise the message that says what is wrong with it
// (missing, or a device, a pipe or a folder). Opens nothing, so a pipe cannot hang the caller.
std::optional<std::string> FirmwareFileProblem(const std::string& fileName);

// The message for a file that would not read: its name and, where the system tells, why.
std::string UnreadableFileText(const std::string& fileName);

constexpr TextKey NoFirmwareFileMessage = TextKey("link.no-firmware-file");
// {file} stands for the file's name.
constexpr TextKey UnreadableFirmwareFileFormat = TextKey("link.firmware-file-unreadable");
constexpr TextKey NotRegularFirmwareFileFormat = TextKey("link.firmware-file-not-regular");
constexpr TextKey FileNotFoundFormat = TextKey("link.firmware-file-missing");
