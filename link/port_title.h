#pragma once

#include "platform/serial_device.h"

#include <string>

// A port as people know it: "COM3" for a numbered one, the path or URL for one named directly.
std::string PortLabel(const PortRef& port);
// The same with the device behind a number: "COM3 (/dev/ttyUSB2)".
std::string PortTitle(const PortRef& port);
