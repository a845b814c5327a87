#pragma once

#include <cstdint>
#include <optional>

// The microcontrollers that the 240 bootloader serves, by the type code of its Identify reply:
// the page geometry and the largest image that fits the program memory below the bootloader.
struct TypedDevice {
    uint16_t TypeCode;
    uint32_t PageSize;
    uint32_t PieceSize;
    uint32_t MaxImageSize;  // bytes; a file of exactly this size still fits
};

// clang-format off
inline constexpr TypedDevice TypedDevices[] = {
    // code  page piece max
    {663,  256, 128, 0x1F000},
    {664,  256, 128, 0x3F000},
    {916,  128, 128, 0x3C00},
    {1172, 128, 128, 0x3C00},
    {2195, 64,  64,  0x1C00},
    {7829, 128, 128, 0x7C00},
};
// clang-format on

// The 240 bootloader's rate, proportional to the device clock, rounded half to even. Nothing for a
// clock that gives no rate a port could run.
std::optional<uint32_t> TypedBaudRate(double clockHz);

// Nothing for a type code outside the table: such a device is refused.
std::optional<TypedDevice> FindTypedDevice(uint16_t typeCode);

// The smallest page of the table: an image without one such page fits no device.
uint32_t SmallestTypedPageSize();
