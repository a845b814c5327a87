/*
 * Opens a pseudo-terminal pair with both descriptors non-blocking and the slave in raw mode, and
 * sends each failed step of the constructor through one helper that closes what is already open.
 */
#include "sim/pty_pair.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(PtyPair& pair, const char* what)
{
    // Saved first, because the close calls may overwrite errno.
    const int error = errno;
    // A constructor that throws gets no destructor call, so the descriptors are released here.
    pair.Close();
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

bool MakeRawTerminal(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

PtyPair::PtyPair()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        Fail(*this, "posix_openpt");
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
        Fail(*this, "pseudo-terminal slave");
    slavePath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_ < 0 || !MakeRawTerminal(slave_) || fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0)
        Fail(*this, "pseudo-terminal set-up");
}

PtyPair::~PtyPair() { Close(); }

void PtyPair::Close()
{
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
    // Resetting to -1 makes a second call harmless, such as the destructor after an explicit
    // Close.
    slave_ = master_ = -1;
}
