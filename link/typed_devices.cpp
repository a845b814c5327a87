#include "link/typed_devices.h"

#include <algorithm>

std::optional<TypedDevice> FindTypedDevice(uint16_t typeCode)
{
    const auto* found = std::find_if(std::begin(TypedDevices), std::end(TypedDevices),
                                     [typeCode](const TypedDevice& d) { return d.TypeCode == typeCode; });
    if (found == std::end(TypedDevices))
        return std::nullopt;
    return *found;
}
