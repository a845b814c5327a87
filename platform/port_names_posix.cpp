#include "platform/port_names.h"

#include <iterator>

// Eight numbers for each kind of serial device: USB adapters first, as technicians use them most.
std::string DefaultPortDevicePath(int portNumber)
{
    constexpr const char* prefixes[] = {"/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyS", "/dev/ttyAMA"};
    static_assert(std::size(prefixes) * 8 == MaxPortNumber);
    if (portNumber < 1 || portNumber > MaxPortNumber)
        return {};
    const int index = portNumber - 1;
    return prefixes[index / 8] + std::to_string(index % 8);
}
