#pragma once

#include "platform/port_url.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// One outgoing TCP connection, the way a network serial port reaches its server. The programs
// only ever connect: they open no listening socket.
class ByteLink {
public:
    virtual ~ByteLink() = default;

    // Resolves the host through the system's resolver and connects to the first address that
    // answers, within limitMs in all. On failure, failure holds the system's words.
    virtual bool Connect(const NetworkPortAddress& address, uint32_t limitMs, std::string& failure) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual intptr_t Handle() const = 0;
    // Sends the whole block; the bytes sent, fewer when the peer took no more within limitMs, or
    // -1 when the connection is gone.
    virtual long Send(const uint8_t* data, size_t count, uint32_t limitMs) = 0;
    // Returns at once with what has arrived: 0 when nothing, -1 when the connection is closed or
    // reset.
    virtual long Receive(uint8_t* data, size_t max) = 0;
    // Blocks until bytes (or the end of the connection) can be read, at most ms; false on time-out.
    virtual bool WaitReadable(uint32_t ms) = 0;
};

std::unique_ptr<ByteLink> CreateTcpLink();  // per operating system
