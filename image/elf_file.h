#pragma once

#include "image/sparse_image.h"

#include <string_view>

// Whether the bytes start with ELF's magic number, whatever its class and byte order.
bool IsElf(std::string_view bytes);

// Reads a 32-bit little-endian ELF file as a toolchain's objcopy -O ihex would: the file bytes of
// every PT_LOAD segment at its physical (load) address; the rest of a segment's memory (.bss) is
// not the image's. RecordError (line 0) for a file without ELF's magic, a 64-bit or big-endian
// one, headers or segments cut short, segments that overlap (naming both) or none with bytes to
// load.
SparseImage ReadElf(std::string_view bytes);
