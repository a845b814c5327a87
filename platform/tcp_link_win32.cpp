#include "platform/tcp_link.h"
#include "platform/system_error_text.h"


#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>

namespace {

using Steady = std::chrono::steady_clock;

// Winsock is started once for the process and left to the system at exit.
bool WinsockStarted()
{
    // The static's initialiser runs once even when threads race to it, and a failed start is
    // remembered too: later calls return false without another try.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int MsLeft(Steady::time_point deadline)
{
    // Rounded up, so 0.3 ms left waits 1 ms instead of spinning with 0. A passed deadline gives 0;
    // a negative value would make WSAPoll wait for ever.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// Returns the events that came, or 0 on time-out; a failed poll gives 0 as well.
short PollUntil(SOCKET s, short events, Steady::time_point deadline)
{
    WSAPOLLFD entry{s, events, 0};
    const int ready = WSAPoll(&entry, 1, MsLeft(deadline));
    return ready > 0 ? entry.revents : 0;
}

SOCKET ConnectTo(const addrinfo& at, Steady::time_point deadline, std::string& failure)
{
    SOCKET s = socket(at.ai_family, at.ai_socktype, at.ai_protocol);
    if (s == INVALID_SOCKET) {
        failure = SystemErrorText(WSAGetLastError());
        return INVALID_SOCKET;
    }
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    int error = 0;
    if (connect(s, at.ai_addr, static_cast<int>(at.ai_addrlen)) != 0) {
        error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            const short ready = PollUntil(s, POLLWRNORM, deadline);
            int length = sizeof error;
            if (ready == 0)
                error = WSAETIMEDOUT;
            else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
                error = WSAGetLastError();
        }
    }
    if (error != 0) {
        failure = SystemErrorText(error);
        closesocket(s);
        return INVALID_SOCKET;
    }
    // Frames are short and each waits for its reply: none may wait for a fuller segment.
    const BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return s;
}

class WinsockTcpLink : public ByteLink {
public:
    ~WinsockTcpLink() override { Close(); }

    bool Connect(const NetworkPortAddress& address, uint32_t limitMs, std::string& failure) override
    {
        Close();
        if (!WinsockStarted()) {
            failure = SystemErrorText(WSAGetLastError());
            return false;
        }
        const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(limitMs);
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(address.Port);
        if (const int error = getaddrinfo(address.Host.c_str(), service.c_str(), &hints, &found); error != 0) {
            failure = SystemErrorText(error);
            return false;
        }
        for (const addrinfo* at = found; at && socket_ == INVALID_SOCKET; at = at->ai_next) {
            if (MsLeft(deadline) == 0) {
                failure = SystemErrorText(WSAETIMEDOUT);
                break;
            }
            socket_ = ConnectTo(*at, deadline, failure);
        }
        freeaddrinfo(found);
        return socket_ != INVALID_SOCKET;
    }

    void Close() override
    {
        if (socket_ == INVALID_SOCKET)
            return;
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

    bool IsOpen() const override { return socket_ != INVALID_SOCKET; }
    intptr_t Handle() const override { return static_cast<intptr_t>(socket_); }

    long Send(const uint8_t* data, size_t count, uint32_t limitMs) override
    {
        if (!IsOpen())
            return -1;
        const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(limitMs);
        size_t done = 0;
        while (done < count) {
            // Winsock takes the length as an int; a larger block goes out in several rounds.
            const int chunk = static_cast<int>(std::min<size_t>(count - done, INT_MAX));
            const int n = send(socket_, reinterpret_cast<const char*>(data + done), chunk, 0);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            // WSAEWOULDBLOCK only says that the send buffer is full; any other error ends the
            // call, even if part of the block has gone out.
            if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK)
                return -1;
            const short ready = PollUntil(socket_, POLLWRNORM, deadline);
            if (ready & (POLLERR | POLLHUP | POLLNVAL))
                return -1;
            // Out of time: the count returned is below the one asked for, and the caller can tell
            // from that.
            if (ready == 0)
                break;
        }
        return static_cast<long>(done);
    }

    long Receive(uint8_t* data, size_t max) override
    {
        if (!IsOpen())
            return -1;
        const int n = recv(socket_, reinterpret_cast<char*>(data), static_cast<int>(std::min<size_t>(max, INT_MAX)), 0);
        if (n > 0)
            return n;
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
            return 0;
        return -1;  // 0: the server closed; WSAECONNRESET and the like: it is gone
    }

    bool WaitReadable(uint32_t ms) override
    {
        if (!IsOpen())
            return false;
        // A hang-up or an error also counts as readable, so the caller goes on to Receive and
        // learns of the end there.
        return PollUntil(socket_, POLLRDNORM, Steady::now() + std::chrono::milliseconds(ms)) != 0;
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

} // namespace

std::unique_ptr<ByteLink> CreateTcpLink() { return std::make_unique<WinsockTcpLink>(); }
