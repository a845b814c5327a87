#include "platform/system_error_text.h"

#include "common/text.h"

std::string SystemErrorKindText(SystemErrorKind kind, unsigned long error)
{
    switch (kind) {
    case SystemErrorKind::Other: break;
    case SystemErrorKind::NoSuchFile: return Text("platform.error.no-such-file");
    case SystemErrorKind::PermissionDenied: return Text("platform.error.permission-denied");
    case SystemErrorKind::Busy: return Text("platform.error.busy");
    case SystemErrorKind::ConnectionRefused: return Text("platform.error.connection-refused");
    case SystemErrorKind::TimedOut: return Text("platform.error.timed-out");
    case SystemErrorKind::Unreachable: return Text("platform.error.unreachable");
    case SystemErrorKind::ConnectionReset: return Text("platform.error.connection-reset");
    case SystemErrorKind::NoSuchHost: return Text("platform.error.no-such-host");
    }
    return Text("platform.system-error", {{"code", error}});
}
