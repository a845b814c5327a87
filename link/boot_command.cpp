/*
 * Maps a raw command byte to a string literal that callers must not free; a byte outside the
 * listed codes gives "?" instead of failing.
 */
#include "link/boot_command.h"

const char* BootCommandName(uint8_t code)
{
    switch (code) {
    case 0: return "query";
    case static_cast<uint8_t>(BootCommand::Identify): return "Identify";
    case static_cast<uint8_t>(BootCommand::Erase): return "Erase";
    case static_cast<uint8_t>(BootCommand::Finish): return "Finish";
    case static_cast<uint8_t>(BootCommand::LoadPiece): return "LoadPiece";
    case static_cast<uint8_t>(BootCommand::WritePage): return "WritePage";
    default: return "?";
    }
}
