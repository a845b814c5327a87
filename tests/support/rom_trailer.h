#pragma once

#include <cstddef>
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

// A .rom of bodySize varied bytes (the seed shifts them, so that two images differ) and its
// trailer: version 0x0100, base address 0x08000000.
inline std::vector<uint8_t> RomWithBody(size_t bodySize, uint8_t mcuType = 1, uint8_t seed = 5)
{
    std::vector<uint8_t> image(bodySize);
    for (size_t i = 0; i < bodySize; ++i)
        image[i] = static_cast<uint8_t>(i * 31 + seed);
    const std::vector<uint8_t> trailer = RomTrailer(mcuType, 0x0100, 0x08000000);
    image.insert(image.end(), trailer.begin(), trailer.end());
    return image;
}
