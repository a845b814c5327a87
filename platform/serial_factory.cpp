#include "platform/serial_device.h"

#include <utility>

namespace {

SerialDeviceFactory& Factory()
{
    static SerialDeviceFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<SerialDevice> CreateSerialDevice()
{
    if (const SerialDeviceFactory& factory = Factory())
        return factory();
    return CreateSystemSerialDevice();
}

void SetSerialDeviceFactory(SerialDeviceFactory factory) { Factory() = std::move(factory); }
