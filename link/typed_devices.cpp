#include "link/typed_devices.h"

#include <algorithm>

std::optional<TypedDevice> FindTypedDevice(uint16_t typeCode)
{
    const auto found = std::ranges::find(TypedDevices, typeCode, &TypedDevice::TypeCode);
    if (found == std::ranges::end(TypedDevices))
        return std::nullopt;
    return *found;
}
