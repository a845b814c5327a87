/*
 * Tells the bootloader variants apart by device address, for page layout and Identify payload, and
 * judges the status of page writes.
 */
#include "sim/sim_variant.h"

namespace {

uint32_t TypedPageSize(uint16_t typeCode)
{
    switch (typeCode) {
    case 916:
    case 1172:
    case 7829:
        return 128;
    case 2195:
        return 64;
    default:  // 663, 664, and codes the loader refuses anyway
        return 256;
    }
}

}  // namespace

std::optional<SimVariant> FindVariant(uint8_t address, uint16_t typeCode)
{
    switch (address) {
    case 244:
        return SimVariant{244, 2048, 4, true, false};
    case 252:
        return SimVariant{252, 4096, 4, true, false};
    case 241:
        return SimVariant{241, 1536, 3, false, false};
    case 240:
        // The type code matters at this address alone: 2195 gives pages of 64 bytes, 663 gives
        // 256.
        return SimVariant{240, TypedPageSize(typeCode), 3, false, true};
    default:
        return std::nullopt;
    }
}

Bytes IdentifyPayload(uint8_t address, const SimIdentity& identity)
{
    const auto lo = [](uint16_t w) { return static_cast<uint8_t>(w & 0xFF); };
    const auto hi = [](uint16_t w) { return static_cast<uint8_t>(w >> 8); };
    switch (address) {
    case 240:
        return {identity.McuType, lo(identity.TypeCode), hi(identity.TypeCode)};
    case 241: {
        // The version word with its low byte first, four zero bytes, then the six of Head: 12
        // bytes in all.
        Bytes payload{lo(identity.Version), hi(identity.Version), 0, 0, 0, 0};
        payload.insert(payload.end(), identity.Head.begin(), identity.Head.end());
        return payload;
    }
    // Serves 244 and 252; an unknown address gets the same layout rather than an error.
    default:
        return {identity.McuType, lo(identity.Version), hi(identity.Version)};
    }
}

bool WriteStatusSucceeds(uint8_t flags, uint8_t result)
{
    // Flags 0x04 with result 5 pass; flags 0x01 or result 3 fail.
    return (flags & 0x03) == 0 && (result == 0 || result > 4);
}
