#include "link/typed_devices.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The bootloader's clock divider is set for 4800 baud at this clock.
constexpr double ReferenceClockHz = 7372800.0;
constexpr double ReferenceBaudRate = 4800.0;
}  // namespace

std::optional<uint32_t> TypedBaudRate(double clockHz)
{
    const double exact = clockHz * ReferenceBaudRate / ReferenceClockHz;
    // Checked before the conversion: a NaN, negative or huge clock has no integer rate.
    if (!(exact >= 0.5 && exact <= std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    const auto rate = static_cast<uint32_t>(std::nearbyint(exact));
    if (rate == 0)
        return std::nullopt;
    return rate;
}

std::optional<TypedDevice> FindTypedDevice(uint16_t typeCode)
{
    const auto found = std::ranges::find(TypedDevices, typeCode, &TypedDevice::TypeCode);
    if (found == std::ranges::end(TypedDevices))
        return std::nullopt;
    return *found;
}

uint32_t SmallestTypedPageSize()
{
    return std::ranges::min(TypedDevices, {}, &TypedDevice::PageSize).PageSize;
}
