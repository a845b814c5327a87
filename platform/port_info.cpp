#include "platform/port_info.h"

namespace {
SystemPortRoots& Roots()
{
    static SystemPortRoots roots;
    return roots;
}
} // namespace

void SetSystemPortRoots(const SystemPortRoots& roots) { Roots() = roots; }

const SystemPortRoots& CurrentSystemPortRoots() { return Roots(); }
