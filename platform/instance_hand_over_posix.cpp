#include "platform/instance_hand_over.h"

#include "platform/instance_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {
constexpr size_t MaxName = 64 * 1024;
constexpr char Taken = '1';
// A sender writes its whole name at once: a reader waits no longer than this for the rest.
constexpr int ReadLimitMs = 1000;

std::optional<sockaddr_un> AddressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

std::string SocketPath(const std::string& name, const std::string& folder)
{
    if (name.empty())
        return {};
    return (folder.empty() ? InstanceLockFolder() : folder) + "/" + name + ".handover";
}

bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    pollfd p{fd, events, 0};
    return poll(&p, 1, static_cast<int>(left.count())) > 0;
}

std::optional<std::string> ReadName(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadLimitMs);
    std::string name;
    char buffer[4096];
    while (name.size() <= MaxName) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got == 0)
            return name;
        if (got > 0) {
            name.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if ((errno != EAGAIN && errno != EINTR) || !WaitFor(fd, POLLIN, deadline))
            return std::nullopt;
    }
    return std::nullopt;
}
} // namespace

HandOverListener::HandOverListener(const std::string& name, const std::string& folder, Receiver receiver)
    : receiver_(std::move(receiver)), path_(SocketPath(name, folder))
{
    const auto address = AddressOf(path_);
    if (!address)
        return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // The guard's lock is ours: a socket left at this path is a dead copy's.
    unlink(path_.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return;
    }
    handle_ = fd;
}

HandOverListener::~HandOverListener()
{
    if (handle_ < 0)
        return;
    close(static_cast<int>(handle_));
    unlink(path_.c_str());
}

bool HandOverListener::Listening() const { return handle_ >= 0; }

int HandOverListener::Descriptor() const { return static_cast<int>(handle_); }

void HandOverListener::Receive()
{
    if (handle_ < 0)
        return;
    for (;;) {
        const int peer = accept4(static_cast<int>(handle_), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peer < 0)
            return;
        const auto name = ReadName(peer);
        if (name && !name->empty())
            (void)!send(peer, &Taken, 1, MSG_NOSIGNAL);
        close(peer);
        if (name && !name->empty() && receiver_)
            receiver_(*name);
    }
}

bool HandOver(const std::string& name, const std::string& folder, const std::string& fileName,
              std::chrono::milliseconds limit)
{
    const auto address = AddressOf(SocketPath(name, folder));
    if (!address || fileName.empty() || fileName.size() > MaxName)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The running copy takes its lock a moment before it listens: a refusal is tried again.
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
            bool taken = false;
            if (send(fd, fileName.data(), fileName.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(fileName.size()) &&
                shutdown(fd, SHUT_WR) == 0 && WaitFor(fd, POLLIN, deadline)) {
                char answer = 0;
                taken = read(fd, &answer, 1) == 1 && answer == Taken;
            }
            close(fd);
            return taken;
        }
        close(fd);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        pollfd none{-1, 0, 0};
        poll(&none, 0, 20);
    }
}
