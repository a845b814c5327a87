#pragma once

#include <cstdint>

// Command codes that a bootloader answers to; no other code is ever sent to one. The command set
// sends them; the transport names them in its trace.
enum class BootCommand : uint8_t {
    Identify = 1,
    Erase = 2,
    Finish = 6,
    LoadPiece = 10,
    WritePage = 20,
};

// The command's name, as traces show it; "query" for code 0, the device query.
const char* BootCommandName(uint8_t code);
