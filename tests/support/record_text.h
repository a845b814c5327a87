#pragma once

#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

// Records of the compilers' text formats, with their right checksums (plus delta, for a broken one).

inline std::string RecordDigits(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char pair[3];
    for (const uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

// One Intel HEX record, CR LF ended.
inline std::string HexRecord(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data, int delta = 0)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                                  static_cast<uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(static_cast<uint8_t>(0x100 - std::accumulate(bytes.begin(), bytes.end(), 0u) + delta));
    return ":" + RecordDigits(bytes) + "\r\n";
}

// One S-record with an address of its type's width, LF ended.
inline std::string SRecord(int type, uint32_t address, const std::vector<uint8_t>& data, int delta = 0)
{
    const int widths[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(widths[type] + data.size() + 1)};
    for (int i = widths[type] - 1; i >= 0; --i)
        bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(static_cast<uint8_t>(~std::accumulate(bytes.begin(), bytes.end(), 0u) + delta));
    return "S" + std::to_string(type) + RecordDigits(bytes) + "\n";
}
