#include "platform/port_names.h"

// The device namespace form reaches COM10 and above, which the bare "COMn" name does not.
std::string DefaultPortDevicePath(int portNumber)
{
    if (portNumber < 1 || portNumber > MaxPortNumber)
        return {};
    return "\\\\?\\COM" + std::to_string(portNumber);
}
