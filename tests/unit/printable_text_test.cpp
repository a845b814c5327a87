/*
 * Checks which characters of a text survive being shown and which turn into question marks, one
 * table row at a time.
 */
#include "common/printable_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableText, ControlCharactersAndBrokenUtf8BecomeQuestionMarksAndTheRestStays)
{
    const struct {
        const char* Name;
        std::string Text;
        std::string Shown;
    } cases[] = {
        {"plain", "FT232R USB UART", "FT232R USB UART"},
        {"Cyrillic and a symbol", "Адаптер №1 — ок", "Адаптер №1 — ок"},
        {"escape that clears the screen", "evil\x1b[2Jname", "evil?[2Jname"},
        {"title change ended by BEL", "\x1b]0;owned\x07", "?]0;owned?"},
        {"line breaks and tab", "a\r\nb\tc", "a??b?c"},
        {"DEL", std::string("x\x7Fy"), "x?y"},
        {"C1 CSI in UTF-8", "x\xC2\x9B" "31m", "x?31m"},
        {"lone C1 byte", "x\x9B" "31m", "x?31m"},
        {"NUL inside", std::string("a\0b", 3), "a?b"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"cut sequence at the end", "ok\xE2\x82", "ok??"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"four-byte sign", "\xF0\x9F\x94\x8C", "\xF0\x9F\x94\x8C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintableText(c.Text), c.Shown) << c.Name;
}

}  // namespace
