#pragma once

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

// The system's ser2net on 127.0.0.1, serving one pseudo-terminal over RFC 2217 and over raw TCP,
// from a configuration written into the folder. Stopped with the object.
class Ser2netServer {
public:
    // Whether the program is installed; tests go through the require-all rule without it.
    static bool Installed();

    Ser2netServer(const TempFolder& folder, const std::string& ptyPath, std::chrono::milliseconds limit);

    bool Running() const { return running_; }
    std::string Rfc2217Url() const { return "rfc2217://127.0.0.1:" + std::to_string(telnetPort_); }
    std::string RawUrl() const { return "socket://127.0.0.1:" + std::to_string(rawPort_); }
    uint16_t TelnetPort() const { return telnetPort_; }
    // Killed, as a server that goes away: its connections end at once.
    void Kill();
    // Started again on the same ports, as a server that comes back; whether it answers within limit.
    bool Restart(std::chrono::milliseconds limit);

private:
    void Start(std::chrono::milliseconds limit);

    uint16_t telnetPort_ = 0;
    uint16_t rawPort_ = 0;
    std::filesystem::path folder_;
    std::filesystem::path device_;
    std::unique_ptr<ChildProcess> process_;
    bool running_ = false;
};

// A TCP port on 127.0.0.1 that nothing listens on when the call returns.
uint16_t FreeLoopbackPort();
// A client connection to 127.0.0.1:port, -1 when refused.
int ConnectLoopback(uint16_t port);
