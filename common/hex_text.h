#pragma once

#include <cstdint>
#include <string>

// Numbers as the tool shows them in hexadecimal.
std::string ByteText(uint8_t value);        // "2A"
std::string VersionText(uint16_t version);  // "0x0201"
std::string AddressText(uint64_t address);  // "0x08000000"
