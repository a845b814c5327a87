#pragma once

#include "image/sparse_image.h"

#include <string_view>

// Whether the bytes start with ELF's magic number, whatever its class and byte order.
bool IsElf(std::string_view bytes);

// Reads a 32-bit little-endian ELF file as a toolchain's objcopy -O binary would: the contents of
// every allocated section at its load address (by the PT_LOAD segment whose file bytes hold it);
// the headers and padding that a segment also covers, and .bss, are not the image's. A file
// without a section table gives the file bytes of its PT_LOAD segments. RecordError (line 0) for
// a file without ELF's magic, a 64-bit or big-endian one, headers, segments or sections cut
// short, sections (or segments) that overlap (naming both), or nothing to load.
SparseImage ReadElf(std::string_view bytes);
