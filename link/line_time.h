#pragma once

#include <cstdint>

class TZr_RS_Base;

// Bits one character takes on the port's line: start bit, data bits, parity, stop bits.
double CharacterBits(const TZr_RS_Base& port);

// Seconds that this many bytes take on the port's line; 0 at rate 0.
double LineSeconds(const TZr_RS_Base& port, uint32_t bytes);
