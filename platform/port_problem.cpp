/*
 * Maps each kind of port problem to a code, with several kinds sharing one: Held and
 * ExclusiveFlagLeft both give "port-busy".
 */
#include "platform/port_problem.h"

const char* PortProblemCode(PortProblemKind kind)
{
    switch (kind) {
    case PortProblemKind::None: break;
    case PortProblemKind::NoDevice: return "no-such-port";
    case PortProblemKind::NotSerial:
    case PortProblemKind::NoHardware:
    case PortProblemKind::Console: return "not-a-serial-port";
    case PortProblemKind::PermissionDenied: return "port-denied";
    case PortProblemKind::Held:
    case PortProblemKind::ExclusiveFlagLeft: return "port-busy";
    case PortProblemKind::BadAddress:
    case PortProblemKind::UnknownScheme: return "bad-port-address";
    case PortProblemKind::Unreachable: return "server-unreachable";
    case PortProblemKind::ServerClosed: return "server-closed";
    case PortProblemKind::Failed: return "port-failed";
    }
    // Reached by None and by a value outside the enumeration, so the result is never null.
    return "port-failed";
}
