#include "platform/tcp_link.h"
#include "platform/system_error_text.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace {

using Steady = std::chrono::steady_clock;

int MsLeft(Steady::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// Waits for the events until the deadline: the revents, 0 on time-out.
short PollUntil(int fd, short events, Steady::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 ? entry.revents : 0;
    }
}

// A server that sends an echo and then the reply holds the reply back until the echo is
// acknowledged, unless it turned that off; a delayed acknowledgement would cost 40 ms an exchange.
// The system leaves this mode on its own, so it is asked for again after every read.
void AcknowledgeAtOnce(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// A non-blocking connect to one address, given up at the deadline.
int ConnectTo(const addrinfo& at, Steady::time_point deadline, std::string& failure)
{
    const int fd = socket(at.ai_family, at.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at.ai_protocol);
    if (fd < 0) {
        failure = SystemErrorText(errno);
        return -1;
    }
    int error = 0;
    if (connect(fd, at.ai_addr, at.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            const short ready = PollUntil(fd, POLLOUT, deadline);
            socklen_t length = sizeof error;
            if (ready == 0)
                error = ETIMEDOUT;
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
    }
    if (error != 0) {
        failure = SystemErrorText(error);
        close(fd);
        return -1;
    }
    // Frames are short and each waits for its reply: none may wait for a fuller segment.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    AcknowledgeAtOnce(fd);
    return fd;
}

class PosixTcpLink : public ByteLink {
public:
    ~PosixTcpLink() override { Close(); }

    bool Connect(const NetworkPortAddress& address, uint32_t limitMs, std::string& failure) override
    {
        Close();
        const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(limitMs);
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(address.Port);
        if (const int error = getaddrinfo(address.Host.c_str(), service.c_str(), &hints, &found); error != 0) {
            failure = error == EAI_NONAME || error == EAI_NODATA
                          ? SystemErrorKindText(SystemErrorKind::NoSuchHost)
                          : gai_strerror(error);
            return false;
        }
        for (const addrinfo* at = found; at && fd_ < 0; at = at->ai_next) {
            if (MsLeft(deadline) == 0) {
                failure = SystemErrorText(ETIMEDOUT);
                break;
            }
            fd_ = ConnectTo(*at, deadline, failure);
        }
        freeaddrinfo(found);
        return fd_ >= 0;
    }

    void Close() override
    {
        if (fd_ < 0)
            return;
        close(fd_);
        fd_ = -1;
    }

    bool IsOpen() const override { return fd_ >= 0; }
    intptr_t Handle() const override { return fd_; }

    long Send(const uint8_t* data, size_t count, uint32_t limitMs) override
    {
        if (fd_ < 0)
            return -1;
        const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(limitMs);
        size_t done = 0;
        while (done < count) {
            // No SIGPIPE for a peer that has gone: the error tells it.
            const ssize_t n = send(fd_, data + done, count - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                return -1;
            const short ready = PollUntil(fd_, POLLOUT, deadline);
            if (ready & (POLLERR | POLLHUP | POLLNVAL))
                return -1;
            if (ready == 0)
                break;
        }
        return static_cast<long>(done);
    }

    long Receive(uint8_t* data, size_t max) override
    {
        if (fd_ < 0)
            return -1;
        for (;;) {
            const ssize_t n = recv(fd_, data, max, 0);
            if (n > 0) {
                AcknowledgeAtOnce(fd_);
                return static_cast<long>(n);
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return 0;
            return -1;  // 0: the server closed; ECONNRESET and the like: it is gone
        }
    }

    bool WaitReadable(uint32_t ms) override
    {
        if (fd_ < 0)
            return false;
        return PollUntil(fd_, POLLIN, Steady::now() + std::chrono::milliseconds(ms)) != 0;
    }

private:
    int fd_ = -1;
};

} // namespace

std::unique_ptr<ByteLink> CreateTcpLink() { return std::make_unique<PosixTcpLink>(); }
