/*
 * Makes outside text fit to display by walking it one UTF-8 sequence at a time. DecodeOne measures
 * and checks the sequence at the front; PrintableText copies it unchanged or puts '?' in its
 * place, then moves on. The result is never longer than the input.
 */
#include "common/printable_text.h"

#include <cstdint>

namespace {
// The length of the UTF-8 sequence that starts the text and its code point; 0 when it is none.
size_t DecodeOne(std::string_view text, char32_t& point)
{
    // Reads the first byte unchecked, so the text must not be empty.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // 0xC0 and 0xC1 are left out: they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: 0xD0 0x96 gives 0x10, then 0x416.
        point = (point << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and points past the last one.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by length: 0xE0 0x80 0x80 decodes to 0, below the 0x800 that three bytes require.
    if (point < smallest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
        return 0;
    return length;
}
}  // namespace

std::string PrintableText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        char32_t point = 0;
        const size_t length = DecodeOne(text, point);
        const bool control = point < 0x20 || (point >= 0x7F && point <= 0x9F);
        if (length == 0 || control) {
            shown += '?';
            // A bad sequence gives up one byte only, so valid characters right after it survive; a
            // two-byte control character is dropped whole for a single '?'.
            text.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        shown.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return shown;
}
