#include "platform/serial_rate_posix.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetPortRate(int fd, uint32_t rate)
{
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    // Input and output at the same rate: clearing the input bits makes the input follow.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER;
    tio.c_ospeed = rate;
    tio.c_ispeed = rate;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

bool GetPortRate(int fd, uint32_t& rate)
{
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    rate = tio.c_ospeed;
    return true;
}
