#pragma once

#include "link/firmware_image.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// What a .rom image holds, as --info shows it.
struct ImageInfo {
    std::size_t Size = 0;
    ImageTrailer Trailer;
    uint32_t PageSize = 0;
    std::size_t Pages = 0;           // whole pages, written
    std::size_t UnwrittenBytes = 0;  // past the last whole page and before the trailer
    std::string Sha256;
};

// The image's facts at this page size; it must hold a trailer.
ImageInfo DescribeImage(const FirmwareImage& image, uint32_t pageSize);

// One line each: size, trailer, page size, pages, unwritten bytes, SHA-256.
void PrintImageInfo(std::ostream& out, const std::string& fileName, const ImageInfo& info);

// The warning a download gives before the pages.
std::string UnwrittenWarning(std::size_t unwritten, uint32_t pageSize);
