#include "platform/port_holder.h"
#include "platform/system_error_text.h"
#include "platform/port_info.h"
#include "platform/serial_device.h"
#include "platform/serial_rate_posix.h"
#include "platform/write_limit.h"

#include <fcntl.h>
#include <pwd.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <iterator>
#include <optional>

namespace {

// The user the device node belongs to: for a pseudo-terminal, the one whose program made it.
std::string OwnerUser(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {};
    if (const passwd* owner = getpwuid(st.st_uid))
        return owner->pw_name;
    return std::to_string(st.st_uid);
}

// The program that keeps others off the port: the one that took its lock, else (it has ended,
// leaving the lock to a child, or it set only the exclusive flag) one that has the port open. The
// program that made a pseudo-terminal keeps its slave open to outlast the host's closes: that
// alone holds nothing.
std::optional<PortHolder> PortUser(const std::string& path)
{
    if (const auto holder = PortLockHolder(path); holder && !holder->Name.empty())
        return holder;
    const std::vector<PortHolder> masters = PtyMasterHolders(path);
    for (const PortHolder& opener : PortOpeners(path)) {
        const bool master = std::any_of(masters.begin(), masters.end(),
                                        [&](const PortHolder& m) { return m.Pid == opener.Pid; });
        if (!master)
            return opener;
    }
    return std::nullopt;
}

// The open was refused as busy: held by another program, or, on a pseudo-terminal that nobody
// else has open, an exclusive flag that a run which has ended left behind (it goes only with the
// pseudo-terminal, when the program that made it closes it).
PortProblem BusyProblem(const std::string& path)
{
    if (const auto user = PortUser(path))
        return {PortProblemKind::Held, {}, *user};
    if (const std::vector<PortHolder> masters = PtyMasterHolders(path); !masters.empty())
        return {PortProblemKind::ExclusiveFlagLeft, {}, masters.front()};
    // An ordinary user sees neither who has another user's pseudo-terminal open nor who made it,
    // but every lock is seen, and every run of ours locks the port beside flagging it: a flagged
    // pseudo-terminal without a lock was left so by a run that has ended.
    if (DescribePort(path).PseudoTerminal && !PortLockHolder(path)) {
        PortProblem left(PortProblemKind::ExclusiveFlagLeft);
        left.Owner = OwnerUser(path);
        return left;
    }
    return {PortProblemKind::Held};
}

PortProblem OpenProblem(const std::string& path, int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return {PortProblemKind::NoDevice};
    case EACCES:
    case EPERM: return {PortProblemKind::PermissionDenied, DeviceGroup(path)};
    case EBUSY: return BusyProblem(path);
    default: return {PortProblemKind::Failed, {}, {}, SystemErrorText(error)};
    }
}

// Root opens a tty in spite of another program's exclusive flag; that program's claim stands all
// the same. A flag that nobody else has the port open behind was left by a run that has ended.
bool ExclusiveToAnother(int fd, const std::string& path, PortProblem& problem)
{
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) != 0 || !exclusive)
        return false;
    const auto user = PortUser(path);
    if (user)
        problem = {PortProblemKind::Held, {}, *user};
    return user.has_value();
}

// A tty, opened without becoming our controlling terminal and without waiting for carrier; -1
// with the reason otherwise. Nodes that the system says are no port, or the console, stay unopened.
int OpenTty(const std::string& path, int access, PortProblem& problem)
{
    problem = ProblemBeforeOpen(path);
    if (problem.Kind != PortProblemKind::None)
        return -1;
    const int flags = access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const int fd = open(path.c_str(), flags);
    if (fd < 0) {
        // Taken before anything else can change errno: the reason is this open's.
        const int error = errno;
        problem = OpenProblem(path, error);
        return -1;
    }
    if (!isatty(fd)) {
        close(fd);
        problem = {PortProblemKind::NotSerial};
        return -1;
    }
    if (ExclusiveToAnother(fd, path, problem)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The lock decides whether another program holds the port: it dies with its holder, where an
// exclusive flag may outlive a killed run. Released with the descriptor.
bool Lock(int fd, const std::string& path, PortProblem& problem)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    const int error = errno;
    if (error == EWOULDBLOCK)
        problem = {PortProblemKind::Held, {}, PortUser(path).value_or(PortHolder{})};
    else
        problem = OpenProblem(path, error);
    return false;
}

// Raw bytes both ways, no flow control, no modem-status dependence. With O_NONBLOCK, VMIN 1 makes
// a read of an empty queue fail with EAGAIN, so that a read of 0 can only mean a hang-up.
bool MakeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// USB adapters otherwise hold short replies for their 16 ms latency timer. Ports without the
// setting (a pty) refuse it: nothing to tell then. Whether it took is read back.
std::optional<bool> RequestLowLatency(int fd)
{
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return std::nullopt;
    if (serial.flags & ASYNC_LOW_LATENCY)
        return true;
    serial.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &serial);
    return ioctl(fd, TIOCGSERIAL, &serial) == 0 && (serial.flags & ASYNC_LOW_LATENCY);
}

// Parity codes 0..4: none, odd, even, mark, space. Stick parity sends PARODD as a constant 1.
constexpr tcflag_t ParityFlags[] = {0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD, PARENB | CMSPAR};
constexpr tcflag_t SizeFlags[] = {CS5, CS6, CS7, CS8};  // 5..8 data bits

// The character-format bits for a line, or false when the port cannot run it. A UART sends one and
// a half stop bits only with 5 data bits, and then in place of two.
bool FormatFlags(const LineSettings& line, tcflag_t& flags)
{
    if (line.ByteSize < 5 || line.ByteSize > 8 || line.Parity >= std::size(ParityFlags))
        return false;
    const bool fiveBits = line.ByteSize == 5;
    if (line.StopBits > 2 || (line.StopBits == 1 && !fiveBits) || (line.StopBits == 2 && fiveBits))
        return false;
    flags = SizeFlags[line.ByteSize - 5] | ParityFlags[line.Parity] | (line.StopBits ? CSTOPB : 0);
    return true;
}

template <size_t N>
uint8_t IndexOf(const tcflag_t (&table)[N], tcflag_t value)
{
    return static_cast<uint8_t>(std::find(std::begin(table), std::end(table), value) - std::begin(table));
}

void ReadFormat(tcflag_t cflag, LineSettings& line)
{
    const tcflag_t size = cflag & CSIZE;
    line.ByteSize = static_cast<uint8_t>(5 + IndexOf(SizeFlags, size));
    line.Parity = (cflag & PARENB) ? IndexOf(ParityFlags, cflag & (PARENB | PARODD | CMSPAR)) : 0;
    line.StopBits = (cflag & CSTOPB) ? (size == CS5 ? 1 : 2) : 0;
}

// Waits up to ms for the events; false on time-out, hang-up, error or a descriptor gone bad.
bool PollFor(int fd, short events, uint32_t ms)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(ms);
    for (;;) {
        const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (entry.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return false;
        return (entry.revents & events) != 0;
    }
}

// Waits up to ms for room in the output queue: nothing when the line hung up or the descriptor
// went bad, false on time-out.
std::optional<bool> PollWritable(int fd, uint32_t ms)
{
    pollfd entry{fd, POLLOUT, 0};
    int ready;
    while ((ready = poll(&entry, 1, static_cast<int>(std::min<uint32_t>(ms, INT_MAX)))) < 0 && errno == EINTR) {
    }
    if (ready < 0 || (entry.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return std::nullopt;
    return ready > 0;
}

// A full output queue must move within the time its bytes take at the line rate.
uint32_t DrainLimitMs(int fd)
{
    int queued = 0;
    uint32_t rate = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued < 0)
        queued = 4096;
    if (!GetPortRate(fd, rate))
        rate = 0;
    return WriteLimitMs(static_cast<uint64_t>(queued) + 1, rate);
}

// A descriptor of a tty that has hung up (its adapter pulled, its pseudo-terminal's master
// closed) fails every ioctl.
bool Alive(int fd)
{
    int exclusive = 0;
    return ioctl(fd, TIOCGEXCL, &exclusive) == 0;
}

bool SameTty(int a, int b)
{
    struct stat first {}, second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

class TermiosSerialDevice : public SerialDevice {
public:
    ~TermiosSerialDevice() override
    {
        Close();
        ReleaseClaim();
    }

    void KeepClaim(bool on) override
    {
        keep_ = on;
        if (!on && fd_ < 0)
            ReleaseClaim();
    }

    bool Probe(const PortRef& port) override
    {
        const std::string& path = port.Path;
        const int fd = OpenTty(path, O_RDONLY, problem_);
        if (fd < 0)
            return false;
        const bool free = Lock(fd, path, problem_);
        close(fd);
        return free;
    }

    bool Open(const PortRef& port) override
    {
        Close();
        if (claim_ >= 0 && (claimPort_ != port.Path || !Alive(claim_)))
            ReleaseClaim();
        const std::string& path = port.Path;
        int fd;
        if (claim_ >= 0) {
            // The claim's flag is lifted for this open alone; its lock keeps every other program
            // out meanwhile.
            ioctl(claim_, TIOCNXCL);
            fd = OpenTty(path, O_RDWR, problem_);
            ioctl(claim_, TIOCEXCL);
            if (fd < 0)
                return false;
            // Another device at the name now: the claim was on one that has gone.
            if (!SameTty(fd, claim_))
                ReleaseClaim();
        } else {
            fd = OpenTty(path, O_RDWR, problem_);
            if (fd < 0)
                return false;
        }
        if (claim_ < 0 && !Lock(fd, path, problem_))
            return Refuse(fd);
        // Keeps out programs that open the port without taking the lock.
        if (!MakeRaw(fd) || ioctl(fd, TIOCEXCL) != 0) {
            problem_ = {PortProblemKind::Failed, {}, {}, SystemErrorText(errno)};
            return Refuse(fd);
        }
        lowLatency_ = RequestLowLatency(fd);
        fd_ = fd;
        port_ = port.Path;
        return true;
    }

    PortProblem LastProblem() const override { return problem_; }
    std::optional<bool> LowLatency() const override { return lowLatency_; }

    void Close() override
    {
        if (fd_ < 0)
            return;
        if (keep_ && claim_ < 0 && Alive(fd_)) {
            // The descriptor stays open as the claim, with the lock and the flag it holds.
            claim_ = fd_;
            claimPort_ = port_;
            fd_ = -1;
            return;
        }
        // A pty's slave outlives our descriptor and would keep the flag, locking everyone out;
        // a claim kept open still needs it.
        if (claim_ < 0)
            ioctl(fd_, TIOCNXCL);
        close(fd_);
        fd_ = -1;
        if (!keep_)
            ReleaseClaim();
    }

    bool IsOpen() const override { return fd_ >= 0; }
    intptr_t Handle() const override { return fd_; }

    bool GetLine(LineSettings& line) override
    {
        termios tio{};
        uint32_t rate = 0;
        if (fd_ < 0 || tcgetattr(fd_, &tio) != 0 || !GetPortRate(fd_, rate))
            return false;
        line.BaudRate = rate;
        ReadFormat(tio.c_cflag, line);
        return true;
    }

    // The driver may adjust what it cannot run (a pty forces 8 data bits and no parity):
    // GetLine tells what the port really does.
    bool SetLine(const LineSettings& line) override
    {
        tcflag_t format = 0;
        termios tio{};
        if (fd_ < 0 || line.BaudRate == 0 || !FormatFlags(line, format) || tcgetattr(fd_, &tio) != 0)
            return false;
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
        tio.c_cflag |= format;
        return tcsetattr(fd_, TCSANOW, &tio) == 0 && SetPortRate(fd_, line.BaudRate);
    }

    // A pty has no modem lines and answers ENOTTY: not supported there, not an error.
    void SetDTR(bool on) override { ChangeModemLines(on, TIOCM_DTR); }
    void SetRTS(bool on) override { ChangeModemLines(on, TIOCM_RTS); }

    void PurgeInput() override
    {
        if (fd_ >= 0)
            tcflush(fd_, TCIFLUSH);
    }

    void PurgeOutput() override
    {
        if (fd_ >= 0)
            tcflush(fd_, TCOFLUSH);
    }

    long Write(const uint8_t* data, size_t count) override
    {
        if (fd_ < 0)
            return -1;
        size_t done = 0;
        while (done < count) {
            const ssize_t n = write(fd_, data + done, count - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                return -1;  // EIO, ENXIO, ENODEV: the device is gone
            // A full queue that does not drain in time is a stalled line, told by the short count.
            const std::optional<bool> drained = PollWritable(fd_, DrainLimitMs(fd_));
            if (!drained)
                return -1;
            if (!*drained)
                break;
        }
        return static_cast<long>(done);
    }

    long Read(uint8_t* data, size_t max) override
    {
        if (fd_ < 0)
            return -1;
        if (max == 0)
            return 0;
        for (;;) {
            const ssize_t n = read(fd_, data, max);
            if (n > 0)
                return static_cast<long>(n);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return 0;
            return -1;  // 0 is a hang-up; EIO a vanished device or a closed other end
        }
    }

    bool WaitReadable(uint32_t ms) override { return fd_ >= 0 && PollFor(fd_, POLLIN, ms); }

private:
    static bool Refuse(int fd)
    {
        close(fd);
        return false;
    }

    void ReleaseClaim()
    {
        if (claim_ < 0)
            return;
        ioctl(claim_, TIOCNXCL);
        close(claim_);
        claim_ = -1;
    }

    void ChangeModemLines(bool on, int bits)
    {
        if (fd_ >= 0)
            ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
    }

    int fd_ = -1;
    std::string port_;
    // KeepClaim: the port's own descriptor, kept open with its lock and flag while the port is
    // closed, and the port it belongs to.
    bool keep_ = false;
    int claim_ = -1;
    std::string claimPort_;
    PortProblem problem_;
    std::optional<bool> lowLatency_;
};

} // namespace

std::unique_ptr<SerialDevice> CreateLocalSerialDevice() { return std::make_unique<TermiosSerialDevice>(); }
