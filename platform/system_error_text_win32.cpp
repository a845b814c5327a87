#include "platform/system_error_text.h"

#include <winsock2.h>
#include <windows.h>

SystemErrorKind SystemErrorKindOf(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return SystemErrorKind::NoSuchFile;
    case ERROR_ACCESS_DENIED: return SystemErrorKind::PermissionDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return SystemErrorKind::Busy;
    case WSAECONNREFUSED: return SystemErrorKind::ConnectionRefused;
    case WSAETIMEDOUT:
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT: return SystemErrorKind::TimedOut;
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
    case WSAENETDOWN: return SystemErrorKind::Unreachable;
    case WSAECONNRESET:
    case WSAECONNABORTED: return SystemErrorKind::ConnectionReset;
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA: return SystemErrorKind::NoSuchHost;
    default: return SystemErrorKind::Other;
    }
}

std::string SystemErrorText(unsigned long error)
{
    if (const SystemErrorKind kind = SystemErrorKindOf(error); kind != SystemErrorKind::Other)
        return SystemErrorKindText(kind, error);
    // The system's words in UTF-8, as every other text: the ANSI code page's bytes would show
    // garbled beside them on a Russian Windows.
    wchar_t wide[256] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error), 0, wide, sizeof wide / sizeof wide[0], nullptr);
    std::string message;
    if (length > 0) {
        const int size = static_cast<int>(length);
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
        message.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
        if (bytes > 0)
            WideCharToMultiByte(CP_UTF8, 0, wide, size, message.data(), bytes, nullptr, nullptr);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? SystemErrorKindText(SystemErrorKind::Other, error) : message;
}
