#pragma once

#include <cstdint>

class BootloaderCommands;

// The bytes that one page puts on the line: its LoadPiece requests and WritePage request and
// their replies (an RS-485 echo comes back while the request is sent and takes no time of its own).
uint32_t PageLineBytes(const BootloaderCommands& commands);

// Seconds that one page takes at the line rate: its bytes, and the pause before each request.
double PageLineSeconds(const BootloaderCommands& commands);
