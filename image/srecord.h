#pragma once

#include "image/sparse_image.h"

#include <string_view>

// Reads a Motorola S-record file: header (S0), data with 16-, 24- and 32-bit addresses (S1-S3),
// record counts (S5, S6: checked against the data records read), and the start address that ends
// the file (S7-S9, kept as the start address, which no image holds). Every record's length and
// checksum is checked; the end record must come, and last, unless the file ends with a count
// record. Any fault raises RecordError naming its line.
SparseImage ReadSRecords(std::string_view text);
