#pragma once

#include "image/sparse_image.h"

#include <string_view>

// Reads an Intel HEX file: data (00), end of file (01), extended segment (02) and linear (04)
// addresses, start segment (03, CS:IP) and linear (05) addresses (kept as the start address,
// which no image holds). Every record's length and checksum
// is checked; the end-of-file record must come, and last. Any fault raises RecordError naming
// its line.
SparseImage ReadIntelHex(std::string_view text);
