/*
 * Brings a typed baud rate into the permitted range.
 */
#include "link/port_dialogs.h"

#include <cmath>

uint32_t SpinEditRate(double value)
{
    // Negated so that NaN, which fails every ordered comparison, also ends here.
    if (!(value >= MinBaudRate))
        return MinBaudRate;
    if (value > MaxBaudRate)
        return MaxBaudRate;
    return static_cast<uint32_t>(std::lround(value));
}
