#pragma once

#include <string>
#include <utility>

// Why a serial device cannot be used, as far as the system tells.
enum class PortProblemKind {
    None,
    NoDevice,          // nothing at that path
    NotSerial,         // a file or a device that is no serial port
    NoHardware,        // a serial device node with no port behind it (an empty UART slot)
    Console,           // the system console: never opened
    PermissionDenied,  // the user may not open the device node
    Held,              // another program holds the port; a network server's own words in SystemText
    ExclusiveFlagLeft, // a pseudo-terminal that nobody holds, shut by a flag that an ended run left
    BadAddress,        // a network port's URL that does not parse
    UnknownScheme,     // a URL of a scheme that names no port kind ("tcp://"); SystemText holds the scheme
    Unreachable,       // a network server that refuses the connection or does not answer; SystemText says how
    ServerClosed,      // a network server that took the connection and closed it at once, without a word
    Failed,            // anything else; SystemText says what
};

// A process that holds a port; Pid 0 when the system does not tell.
struct PortHolder {
    int Pid = 0;
    std::string Name;
};

struct PortProblem {
    PortProblem() = default;
    PortProblem(PortProblemKind kind, std::string group = {}, PortHolder holder = {}, std::string systemText = {})
        : Kind(kind), Group(std::move(group)), Holder(std::move(holder)), SystemText(std::move(systemText))
    {
    }

    PortProblemKind Kind = PortProblemKind::None;
    std::string Group;       // PermissionDenied: the group that owns the device node
    PortHolder Holder;       // Held; ExclusiveFlagLeft: the program that made the pseudo-terminal
    std::string Owner;       // ExclusiveFlagLeft, its maker out of sight: the user the pseudo-terminal is of
    std::string SystemText;  // Failed, Unreachable: the system's own words; UnknownScheme: the scheme
};

// The problem as a stable code for scripts, the same in every language: "port-busy", "no-such-port".
const char* PortProblemCode(PortProblemKind kind);
