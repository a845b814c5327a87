/*
 * Does the line, digit and checksum work that ReadIntelHex and ReadSRecords share. A reader passes
 * ForEachRecordLine a callback, which turns the digits into bytes with RecordBytes, checks the
 * record's length, and then calls CheckRecordSum. Faults are thrown as RecordError with the line
 * number handed along.
 */
#include "image/record_lines.h"

#include "common/hex_text.h"
#include "common/text.h"
#include "image/record_error.h"

#include <cstdio>
#include <numeric>

namespace {
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
}  // namespace

void ForEachRecordLine(std::string_view text, const std::function<void(std::size_t, std::string_view)>& take)
{
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!line.empty())
            take(number, line);
    }
}

std::vector<uint8_t> RecordBytes(std::size_t line, std::string_view digits)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = DigitValue(digits[i]);
        // A missing last digit reads as 0 for now, so that a bad character in the high place is
        // reported before the odd count.
        const int low = i + 1 < digits.size() ? DigitValue(digits[i + 1]) : 0;
        if (high < 0 || low < 0) {
            const char bad = high < 0 ? digits[i] : digits[i + 1];
            // Printable ASCII is shown as it is; other bytes appear as hex, such as 0x07.
            if (static_cast<unsigned char>(bad) >= 0x20 && static_cast<unsigned char>(bad) < 0x7F)
                throw RecordError(line, Text("image.record.bad-character", {{"character", std::string(1, bad)}}));
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(bad));
            throw RecordError(line, Text("image.record.bad-byte", {{"byte", byte}}));
        }
        if (i + 1 >= digits.size())
            throw RecordError(line, Text("image.record.odd-digits"));
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

// The record must not be empty, since the last byte is split off; both readers check the length
// first. Only the sum's low byte counts: for 0xE2 the checksum is 0x1E as two's complement and
// 0x1D as ones' complement.
void CheckRecordSum(std::size_t line, const std::vector<uint8_t>& bytes, SumComplement complement)
{
    const uint8_t sum = static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end() - 1, 0u));
    const uint8_t expected = static_cast<uint8_t>(complement == SumComplement::Twos ? 0x100 - sum : ~sum);
    if (bytes.back() != expected)
        throw RecordError(line, Text("image.record.bad-checksum",
                                     {{"written", ByteText(bytes.back())}, {"expected", ByteText(expected)}}));
}
