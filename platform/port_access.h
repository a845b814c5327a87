#pragma once

#include <string>

// When the system keeps the user from a serial device by its rights, how to get them without
// root (on Linux, the device's group); empty when nothing of the kind stands in the way.
std::string PortAccessAdvice(const std::string& devicePath);
