#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Bootloader command codes.
enum SimCommand : uint8_t {
    cmdQuery = 0,
    cmdIdentify = 1,
    cmdErase = 2,
    cmdFinish = 6,
    cmdLoadPiece = 10,
    cmdWritePage = 20,
};

constexpr uint8_t BusyStatus = 255;

// A request as the device received it (normal header: length, address, marker word, command,
// payload, checksum).
struct SimFrame {
    Bytes Raw;
    uint8_t Address = 0;
    uint16_t Marker = 0;
    uint8_t Command = 0;
    bool SumOk = false;
    bool Answered = false;  // the device chose to reply

    // The device query: address 0, marker 0, command 0.
    bool IsQuery() const { return Address == 0 && Marker == 0 && Command == cmdQuery; }
    Bytes Payload() const;
};

SimFrame DecodeRequest(const Bytes& raw);

// Byte that makes the sum of all the frame's bytes 0 modulo 256.
uint8_t FrameChecksum(const uint8_t* data, size_t count);
// Writes the checksum over the frame's last byte.
void ResealFrame(Bytes& frame);
// A reply: length, address, marker 01 00, status, payload, checksum.
Bytes BuildReply(uint8_t address, uint8_t status, const Bytes& payload);

// Cuts the received byte stream into request frames by their length byte (0 stands for 256).
// A length below the shortest frame cannot start a request and is dropped.
class RequestAssembler {
public:
    void Feed(const uint8_t* data, size_t count, std::vector<Bytes>& frames);
    bool Partial() const { return !pending_.empty(); }
    void Reset() { pending_.clear(); }

private:
    Bytes pending_;
    size_t expected_ = 0;
};
