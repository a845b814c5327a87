#pragma once

#include "sim/sim_frame.h"

#include <array>
#include <cstdint>
#include <optional>

// What the device tells about itself in its Identify reply.
struct SimIdentity {
    uint8_t McuType = 1;           // 244, 252: compared with the image's type
    uint16_t Version = 0x0100;     // 244, 252: compared with the image's version; 241: first word
    uint16_t TypeCode = 663;       // 240: picks the page size
    std::array<uint8_t, 6> Head{};  // 241: the device's own first six program bytes
};

// How one bootloader variant, named by its device address, lays out its pages.
struct SimVariant {
    uint8_t Address = 0;
    uint32_t PageSize = 0;
    int PageAddressBytes = 0;  // width of the WritePage address
    bool WriteStatus = false;  // WritePage replies with flags and result
    bool Erases = false;       // knows the Erase command
};

// The variant at this address, with the page size that the type code gives at 240; none for an
// address that no bootloader uses.
std::optional<SimVariant> FindVariant(uint8_t address, uint16_t typeCode);

Bytes IdentifyPayload(uint8_t address, const SimIdentity& identity);

// Whether a WritePage status lets the page be written: flag bits 0 and 1 clear and a result code
// other than 1..4.
bool WriteStatusSucceeds(uint8_t flags, uint8_t result);
