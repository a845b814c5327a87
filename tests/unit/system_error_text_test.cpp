/*
 * Checks that common system errors are worded in the language in use, and that others fall back to
 * the C library's text or to a number.
 */
#include "common/text.h"
#include "platform/system_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// The errors a user meets read in the user's language; any other keeps the system's words.
TEST(SystemErrorText, TheErrorsUsersMeetAreInTheirLanguage)
{
    const struct {
        int Error;
        const char* Russian;
        const char* English;
    } cases[] = {
        {ENOENT, "нет такого файла или каталога", "no such file or folder"},
        {EACCES, "нет прав доступа", "permission denied"},
        {EPERM, "нет прав доступа", "permission denied"},
        {EBUSY, "устройство или ресурс заняты", "device or resource busy"},
        {ECONNREFUSED, "в соединении отказано", "connection refused"},
        {ETIMEDOUT, "время ожидания истекло", "timed out"},
        {EHOSTUNREACH, "адрес недостижим", "the address cannot be reached"},
        {ENETUNREACH, "адрес недостижим", "the address cannot be reached"},
        {ECONNRESET, "соединение сброшено другой стороной", "the connection was reset by the other side"},
    };
    for (const auto& c : cases) {
        // Names the failing case by the system's own words for its error.
        SCOPED_TRACE(std::strerror(c.Error));
        UseLanguage(Language::English);
        // Kept as a string before the language changes, so the checks run with Russian already set
        // again.
        const std::string english = SystemErrorText(static_cast<unsigned long>(c.Error));
        UseLanguage(Language::Russian);
        EXPECT_EQ(english, c.English);
        EXPECT_EQ(SystemErrorText(static_cast<unsigned long>(c.Error)), c.Russian);
    }
    // Not in the table, so the library's words come back even with Russian in use.
    EXPECT_EQ(SystemErrorText(EDOM), std::strerror(EDOM));
    // Without a known kind, only the number is left to show.
    EXPECT_EQ(SystemErrorKindText(SystemErrorKind::Other, 1234), "ошибка 1234");
}

}  // namespace
