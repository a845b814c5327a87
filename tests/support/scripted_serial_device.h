#pragma once

#include "common/clock.h"
#include "platform/serial_device.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The serial line of the unit tests: every device that CreateSerialDevice() makes while this
// object lives is a scripted one sharing it. Time is the VirtualClock's; nothing touches the system.
class ScriptedSerial {
public:
    // One reply byte and when it lands, in ms after the write that triggers it.
    struct TimedByte {
        uint8_t Value;
        uint32_t At;
    };
    using Response = std::vector<TimedByte>;

    explicit ScriptedSerial(VirtualClock& clock);
    ~ScriptedSerial();
    ScriptedSerial(const ScriptedSerial&) = delete;
    ScriptedSerial& operator=(const ScriptedSerial&) = delete;

    // All bytes landing at firstAt, then one every gap ms.
    static Response Bytes(const std::vector<uint8_t>& bytes, uint32_t firstAt = 0, uint32_t gap = 0);

    VirtualClock& Clock;

    // The script.
    std::set<int> Available;        // ports that exist
    std::set<int> TakenByOthers;    // exist, but another program holds them
    bool Echo = false;              // the line returns every written byte at once, before any reply
    bool Vanished = false;          // the open port is gone: reads fail, waits return at once
    int StalledWrites = 0;          // writes that the line takes nothing of, as a stalled line
    std::deque<Response> Responses; // each write takes the next one
    // A wait that nothing ends lasts up to this long (0: as asked), though never up to the next
    // byte's landing: for runs that time no exact time-out and would otherwise spend a turn per
    // millisecond of one.
    uint32_t IdleStep = 0;
    // What the port adds to every reply time-out, as a network port adds its round trip.
    uint32_t AddedReplyMs = 0;
    // The rate a port keeps when asked for one; the default takes every rate.
    std::function<uint32_t(uint32_t asked, uint32_t current)> RatePolicy;

    // What happened.
    std::vector<std::vector<uint8_t>> Writes;
    std::vector<std::string> Events; // "open 3", "close", "dtr 1", "rts 0", "purge in", "purge out",
                                     // "write 6", in order
    std::vector<int> Probes;
    std::vector<LineSettings> LinesSet;
    LineSettings Line; // the open port's settings
    std::set<int> HeldByUs;

    // Bytes on their way to the reader, with their landing time, in landing order. Read ones are
    // only passed over until the next write, so that neither end costs an allocation per byte.
    class Queue {
    public:
        bool empty() const { return read_ == bytes_.size(); }
        size_t size() const { return bytes_.size() - read_; }
        void clear();
        const TimedByte& front() const { return bytes_[read_]; }
        void pop_front() { ++read_; }
        // Adds bytes in landing order; bytes landing together keep their order, the earlier
        // written first.
        void Add(std::vector<TimedByte>& landing);

    private:
        std::vector<TimedByte> bytes_;
        size_t read_ = 0;
    };
    Queue Incoming;

    int Count(const std::string& event) const;
};

class ScriptedSerialDevice : public SerialDevice {
public:
    explicit ScriptedSerialDevice(ScriptedSerial& line) : line_(line) {}
    ~ScriptedSerialDevice() override;

    bool Probe(const PortRef& port) override;
    bool Open(const PortRef& port) override;
    void Close() override;
    bool IsOpen() const override { return port_ != 0; }
    intptr_t Handle() const override { return port_ != 0 ? 100 + port_ : -1; }
    bool GetLine(LineSettings& line) override;
    bool SetLine(const LineSettings& line) override;
    void SetDTR(bool on) override;
    void SetRTS(bool on) override;
    void PurgeInput() override;
    void PurgeOutput() override;
    long Write(const uint8_t* data, size_t count) override;
    long Read(uint8_t* data, size_t max) override;
    bool WaitReadable(uint32_t ms) override;
    uint32_t AddedReplyMs() const override { return line_.AddedReplyMs; }

private:
    bool Usable() const { return port_ != 0 && !line_.Vanished; }

    ScriptedSerial& line_;
    int port_ = 0;
};
