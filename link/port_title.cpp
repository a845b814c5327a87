#include "link/port_title.h"

std::string PortLabel(const PortRef& port)
{
    return port.Number == 0 ? port.Path : "COM" + std::to_string(port.Number);
}

std::string PortTitle(const PortRef& port)
{
    return port.Number == 0 ? port.Path : PortLabel(port) + " (" + port.Path + ")";
}
