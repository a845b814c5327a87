#pragma once

#include "image/sparse_image.h"
#include "link/firmware_image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one entry to the formats a firmware file comes in: tells them apart by content, whatever
// the name says, and reads a compiler's output into its data.

enum class InputFormat { IntelHex, SRecords, Elf, Binary };

// ELF by its magic number (of any class and byte order, so that one this tool does not read is
// refused, not taken as binary); text whose first record line is ':' or 'S0'..'S9' and hex
// digits; anything else is raw binary, a .rom image included (it has no magic of its own).
InputFormat DetectInputFormat(std::string_view bytes);
std::string InputFormatName(InputFormat format);

// The data of the input in its format; raw binary lies from base on and cannot do without it.
// RecordError for a fault of the input, naming its line or its part.
SparseImage ReadInput(std::string_view input, InputFormat format, std::optional<uint32_t> base);

// For a file given as a .rom image: the message when its content is a compiler's output, which
// has to be made into an image first (a download would write its text or headers as program).
std::optional<std::string> CompilerOutputProblem(const FirmwareImage& image, const std::string& fileName);
