#pragma once

#include <cstdint>

// Baud rate of an open tty through termios2 with BOTHER, so that rates outside the Bxxx table
// work too. Kept apart because <asm/termbits.h> clashes with <termios.h>.
bool SetPortRate(int fd, uint32_t rate);
// The rate the driver really runs at, after any rounding of its own.
bool GetPortRate(int fd, uint32_t& rate);
