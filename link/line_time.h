#pragma once

#include <cstdint>

class BootloaderCommands;
class TZr_RS;

// Bits one character takes on the link's line: start bit, data bits, parity, stop bits.
double CharacterBits(const TZr_RS& link);

// Seconds that this many bytes take on the link's line; 0 at rate 0.
double LineSeconds(const TZr_RS& link, uint32_t bytes);

// Seconds that one page takes at the line rate: its LoadPiece requests and WritePage request,
// their replies, and the pause before each request.
double PageLineSeconds(const BootloaderCommands& commands);
