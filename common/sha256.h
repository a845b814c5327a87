#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// SHA-256 (FIPS 180-4), for the stored password of the access gate.
using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(std::string_view data);

// Lower-case hexadecimal text of any byte run.
std::string ToHex(std::string_view bytes);
std::string ToHex(const Sha256Digest& digest);
