/*
 * Settles what can be told from a port's URL alone, for DescribePort and ProblemBeforeOpen on both
 * systems, and keeps the one set of device folder roots they read through.
 */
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

std::optional<PortInfo> NetworkPortInfo(const std::string& path)
{
    if (!IsNetworkPortName(path))
        return std::nullopt;
    PortInfo info;
    info.Present = true;
    info.NetworkName = true;
    info.Network = ParseNetworkPortName(path);
    return info;
}

std::optional<PortProblem> NetworkPortProblem(const std::string& path)
{
    // "tcp://host:4001" is no device path either: it was meant as a network port of another kind.
    if (const std::string scheme = UrlScheme(path); !IsNetworkPortName(path) && !scheme.empty())
        return PortProblem{PortProblemKind::UnknownScheme, {}, {}, scheme};
    if (!IsNetworkPortName(path))
        return std::nullopt;
    // The empty PortProblem means the URL parsed. It is still a value, unlike nullopt, so
    // ProblemBeforeOpen returns it and never treats the URL as a device path.
    return ParseNetworkPortName(path) ? PortProblem{} : PortProblem{PortProblemKind::BadAddress};
}
