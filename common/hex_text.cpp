/*
 * Formats numbers as zero-padded upper-case hexadecimal; the widths are minimums, so an address
 * above 32 bits keeps all its digits, as in 0x123456789.
 */
#include "common/hex_text.h"

#include <cstdio>

std::string VersionText(uint16_t version)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", version);
    return text;
}

std::string AddressText(uint64_t address)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(address));
    return text;
}

std::string ByteText(uint8_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}
