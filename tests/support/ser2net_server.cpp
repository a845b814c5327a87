/*
 * Runs a real ser2net on two loopback ports in front of one pty, for telnet and raw clients. The
 * constructor picks the ports and writes the configuration, then Start launches the process and
 * probes each port until the device has been opened and let go again. Kill and Restart take the
 * server away and bring it back with the same ports and configuration.
 */
#include "tests/support/ser2net_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace {

const char* const Program = "/usr/sbin/ser2net";

// Whether the process has the file open: ser2net opens its device for each connection and lets it
// go only after the connection has gone, so a connection that comes sooner is refused as in use.
bool HoldsFile(pid_t pid, const std::filesystem::path& file)
{
    // Error codes instead of exceptions, because the process may end or close a descriptor while
    // its list is being read; an unreadable link simply does not match.
    std::error_code error;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        // Compares path text, so the file must be given as the system names it, not through a
        // symbolic link.
        if (std::filesystem::read_symlink(it->path(), linkError) == file)
            return true;
    }
    return false;
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

uint16_t FreeLoopbackPort()
{
    // Binding to port 0 has the system choose a free one, which getsockname then reads back. The
    // result is 0 if either call fails.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// The caller owns the returned descriptor and closes it; -1 means that nothing accepted the
// connection.
int ConnectLoopback(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    close(fd);
    return -1;
}

bool Ser2netServer::Installed() { return access(Program, X_OK) == 0; }

Ser2netServer::Ser2netServer(const TempFolder& folder, const std::string& ptyPath, std::chrono::milliseconds limit)
    : telnetPort_(FreeLoopbackPort()), rawPort_(FreeLoopbackPort()), folder_(folder.Path()), device_(ptyPath)
{
    // Both connections name the same device, which is why Start probes the ports one after the
    // other.
    const std::string device = "serialdev," + ptyPath + ",115200n81,local";
    WriteFileBytes(folder_ / "ser2net.yaml", "connection: &telnet\n"
                                             "  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                                                 std::to_string(telnetPort_) + "\n  connector: " + device +
                                                 "\nconnection: &raw\n  accepter: tcp,127.0.0.1," +
                                                 std::to_string(rawPort_) + "\n  connector: " + device + "\n");
    Start(limit);
}

void Ser2netServer::Start(std::chrono::milliseconds limit)
{
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{Program, "-n", "-u", "-c", (folder_ / "ser2net.yaml").string(), "-P",
                                 (folder_ / "ser2net.pid").string()},
        std::vector<std::string>{});
    // Ready once it answers on both ports and has let the device go again: a probe opens and closes,
    // as a client that leaves, and the device that ser2net opened for it stays held a moment longer.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // One deadline covers all the waits of a start, so limit bounds them together, not singly. The
    // condition is tried before the clock is looked at, hence at least once.
    const auto waitFor = [&](const auto& ready) {
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    for (const uint16_t port : {telnetPort_, rawPort_}) {
        int fd = -1;
        if (!waitFor([&] { return (fd = ConnectLoopback(port)) >= 0; }))
            return;
        // The device must first be seen held: without this, the wait for its release could succeed
        // before ser2net had even opened it.
        const bool opened = waitFor([&] { return HoldsFile(process_->Pid(), device_); });
        // Closed before the result is looked at, so the probe's descriptor is released on failure
        // too.
        close(fd);
        if (!opened || !waitFor([&] { return !HoldsFile(process_->Pid(), device_); }))
            return;
    }
    // Reached only when both ports have passed the whole probe.
    running_ = true;
}

void Ser2netServer::Kill()
{
    kill(process_->Pid(), SIGKILL);
    process_->Wait(std::chrono::seconds(5));
    running_ = false;
}

bool Ser2netServer::Restart(std::chrono::milliseconds limit)
{
    // The old process object goes before the new one starts, as both would use the same ports,
    // device and pid file.
    process_.reset();
    Start(limit);
    return running_;
}
