/*
 * Works out how long bytes occupy a serial line from the port's rate and character format.
 */
#include "link/line_time.h"

#include "link/rs_base.h"

double CharacterBits(const TZr_RS_Base& port)
{
    const double stopBits = port.StopBits == OneStopBit ? 1 : port.StopBits == OneAndHalfStopBits ? 1.5 : 2;
    // With 8 data bits, no parity and one stop bit this is 1 + 8 + 0 + 1 = 10 bits, so 960 bytes
    // at 9600 baud take one second.
    return 1 + port.ByteSize + (port.Parity != NoParity ? 1 : 0) + stopBits;
}

double LineSeconds(const TZr_RS_Base& port, uint32_t bytes)
{
    return port.BaudRate == 0 ? 0 : bytes * CharacterBits(port) / port.BaudRate;
}
