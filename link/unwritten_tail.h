#pragma once

#include <cstddef>
#include <string>

class FirmwareImage;
struct BootloaderVariant;

// The bytes past the last whole page that no download writes. A trailer's seven bytes are not
// counted: they name the image and need no writing.
struct UnwrittenTail {
    std::size_t Bytes = 0;
    std::size_t Programmed = 0;  // of them, those that are not 0xFF (erased flash)
};

// How many bytes of a file of this size are past the last whole page, as for TailOf.
std::size_t UnwrittenBytes(std::size_t size, std::size_t pageSize, bool trailer);
UnwrittenTail TailOf(const FirmwareImage& image, std::size_t pageSize, bool trailer);

// Raises FirmwareFileError when a byte past the last whole page of this size holds program (is
// not 0xFF): the download would finish with part of the program never written. The message says
// how many bytes, and names the variant whose pages the file fits exactly, if one does.
void RequireNoProgramPastPages(const FirmwareImage& image, std::size_t pageSize, const BootloaderVariant& variant,
                               const std::string& fileName);
