#include "platform/system_error_text.h"

#include <cerrno>
#include <cstring>

SystemErrorKind SystemErrorKindOf(unsigned long error)
{
    switch (error) {
    case ENOENT: return SystemErrorKind::NoSuchFile;
    case EACCES:
    case EPERM: return SystemErrorKind::PermissionDenied;
    case EBUSY: return SystemErrorKind::Busy;
    case ECONNREFUSED: return SystemErrorKind::ConnectionRefused;
    case ETIMEDOUT: return SystemErrorKind::TimedOut;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN: return SystemErrorKind::Unreachable;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE: return SystemErrorKind::ConnectionReset;
    default: return SystemErrorKind::Other;
    }
}

std::string SystemErrorText(unsigned long error)
{
    const SystemErrorKind kind = SystemErrorKindOf(error);
    return kind == SystemErrorKind::Other ? std::strerror(static_cast<int>(error)) : SystemErrorKindText(kind, error);
}
