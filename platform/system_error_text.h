#pragma once

#include <string>

// The reasons of failed system calls that users meet, each a text of the catalogue in the user's
// language rather than the system's own English.
enum class SystemErrorKind {
    Other,             // the system's own words
    NoSuchFile,
    PermissionDenied,
    Busy,
    ConnectionRefused,
    TimedOut,
    Unreachable,
    ConnectionReset,
    NoSuchHost,
};

// The reason of a failed call: errno on POSIX, GetLastError() or WSAGetLastError() on Windows.
std::string SystemErrorText(unsigned long error);
// The same for a reason already told apart; Other gives a plain "error N".
std::string SystemErrorKindText(SystemErrorKind kind, unsigned long error = 0);
// The kind of an error number, Other for any the catalogue has no text for.
SystemErrorKind SystemErrorKindOf(unsigned long error);
