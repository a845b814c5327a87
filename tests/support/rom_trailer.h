#pragma once

#include <cstdint>
#include <vector>

// The last seven bytes of a .rom file: type, version and base address, low byte first.
inline std::vector<uint8_t> RomTrailer(uint8_t mcuType, uint16_t version, uint32_t baseAddress)
{
    return {mcuType,
            static_cast<uint8_t>(version),
            static_cast<uint8_t>(version >> 8),
            static_cast<uint8_t>(baseAddress),
            static_cast<uint8_t>(baseAddress >> 8),
            static_cast<uint8_t>(baseAddress >> 16),
            static_cast<uint8_t>(baseAddress >> 24)};
}
