#pragma once

#include <cstdint>

// Settings-state flags: written by the port layer and its dialogs, read by nothing.
extern uint8_t SaveFlags[5];
extern uint8_t NoFreePort;
extern uint8_t SaveFlagsSpare[2];
