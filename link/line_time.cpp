#include "link/line_time.h"

#include "link/rs_base.h"

double CharacterBits(const TZr_RS_Base& port)
{
    const double stopBits = port.StopBits == 0 ? 1 : port.StopBits == 1 ? 1.5 : 2;
    return 1 + port.ByteSize + (port.Parity != 0 ? 1 : 0) + stopBits;
}

double LineSeconds(const TZr_RS_Base& port, uint32_t bytes)
{
    return port.BaudRate == 0 ? 0 : bytes * CharacterBits(port) / port.BaudRate;
}
