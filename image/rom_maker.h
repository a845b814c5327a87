#pragma once

#include "image/image_formats.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Making a .rom image from a compiler's output: the body of whole pages, then the trailer.

// The largest body an image may have.
constexpr std::size_t MaxRomBody = 16u << 20;

struct RomSettings {
    uint8_t McuType = 0;
    uint16_t Version = 0;
    // For HEX, S-records and ELF the lowest data address when not given; raw binary needs it.
    std::optional<uint32_t> BaseAddress;
    uint32_t PageSize = 2048;
};

struct MadeRom {
    InputFormat Format = InputFormat::Binary;
    uint32_t BaseAddress = 0;
    std::size_t DataBytes = 0;  // bytes that the input gave; the rest of the body is 0xFF
    std::size_t Pages = 0;
    std::vector<uint8_t> Bytes;  // the body and the trailer
    std::optional<uint32_t> StartAddress;  // the one the input gave, which the image does not hold
};

// The body runs from the base address to the end of the last page that holds data; gaps and the
// rest of that page are 0xFF (erased flash). Raises RecordError for a fault of the input (naming
// its line), for data below the base address, for a body over MaxRomBody or pages past the 32-bit
// addresses, for an input without data, and for an image that a download would refuse as a
// compiler's output (its first bytes read as HEX, S-records or ELF).
MadeRom MakeRom(std::string_view input, const RomSettings& settings);
