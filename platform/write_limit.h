#pragma once

#include <cstdint>

// Without flow control a line drains at its rate: a character takes 12 bits at most (start, 8
// data, parity, two stop bits), and the driver gets a second more. A write that has not moved in
// that time has stalled (a USB device that stopped taking data) and fails rather than blocking.
constexpr uint32_t WriteSlackMs = 1000;

// What writing bytes may take at the rate, slack included (a rate of 0 counts as 9600).
uint32_t WriteLimitMs(uint64_t bytes, uint32_t rate);

// The same per byte, rounded up to a whole millisecond (at least 1): the form that Windows takes
// as its write time-out multiplier.
uint32_t WriteMsPerByte(uint32_t rate);
