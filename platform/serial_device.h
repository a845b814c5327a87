#pragma once

#include "platform/port_problem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The codes of the classic line-settings record, which the settings file and the systems' own
// records keep as numbers.
enum ParityCode : uint8_t { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
enum StopBitsCode : uint8_t { OneStopBit = 0, OneAndHalfStopBits = 1, TwoStopBits = 2 };

// Line settings with those codes.
struct LineSettings {
    uint32_t BaudRate = 0;
    uint8_t ByteSize = 8;
    uint8_t Parity = 0;
    uint8_t StopBits = 0;
};

// What a port has to tell beside its bytes: a line for the trace, or, once each, a setting that a
// network serial server keeps as it is.
struct PortNote {
    enum class Kind {
        Trace,             // Text: the line
        SettingsOfServer,  // a raw network port: rate and format are the server's
        ComPortRefused,    // the server does not let its port be set
        SettingKept,       // the server answered another value than the one asked (Setting, Asked, Answered)
    };
    enum class Setting { DataSize, Parity, StopBits };
    Kind What = Kind::Trace;
    std::string Text;
    Setting Which = Setting::DataSize;
    uint32_t Asked = 0;
    uint32_t Answered = 0;
};

// A port to probe or open: the device path or URL the backends reach, and the COM number it was
// found by (0 for a port named directly, which no number stands for).
struct PortRef {
    PortRef() = default;
    explicit PortRef(std::string path) : Path(std::move(path)) {}
    // The number's device from the table of COM numbers (platform/port_names.h).
    PortRef(int portNumber);
    int Number = 0;
    std::string Path;
};

class Clock;

// One serial port, reached through the operating system. Every call is safe on a closed device:
// it then fails (false, -1) or does nothing.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // Whether the port exists and nobody holds it. Changes neither settings nor lines.
    virtual bool Probe(const PortRef& port) = 0;
    // Exclusive read-write open of the port, raw, non-blocking reads.
    virtual bool Open(const PortRef& port) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The system's handle (file descriptor), -1 when closed.
    virtual intptr_t Handle() const = 0;

    virtual bool GetLine(LineSettings& line) = 0;
    virtual bool SetLine(const LineSettings& line) = 0;

    virtual void SetDTR(bool on) = 0;
    virtual void SetRTS(bool on) = 0;
    virtual void PurgeInput() = 0;
    virtual void PurgeOutput() = 0;

    // Writes the whole block; returns the bytes written, fewer when the line took no more within
    // its time, or -1 when the port is gone (closed, unplugged, hung up).
    virtual long Write(const uint8_t* data, size_t count) = 0;
    // Returns at once with what has arrived, at most max bytes: 0 when nothing, -1 when the port
    // is gone (closed, unplugged, hung up).
    virtual long Read(uint8_t* data, size_t max) = 0;
    // Blocks until a byte can be read or ms have passed; false on time-out or failure.
    virtual bool WaitReadable(uint32_t ms) = 0;

    // Why the last Probe or Open failed.
    virtual PortProblem LastProblem() const { return {}; }
    // A station's line of boards: from here on the port's claim (its lock and exclusive use) outlasts
    // Close until the next Open of the same port, so that no other program gets the port in
    // between; a port found gone lets it go. Switched off, the claim goes with the next Close (at
    // once when closed).
    virtual void KeepClaim(bool on) { (void)on; }
    // Whether the port took the request for low latency at the last Open; nothing for a port
    // without that setting.
    virtual std::optional<bool> LowLatency() const { return std::nullopt; }
    // Time the port adds to the way of every reply (a network's round trip, measured at the last
    // Open), to be added to each reply time-out.
    virtual uint32_t AddedReplyMs() const { return 0; }
    // What the port has to tell since the last call.
    virtual std::vector<PortNote> TakeNotes() { return {}; }
    // The clock its own waits keep, the download's; nullptr: the program's.
    virtual void UseClock(Clock* clock) { (void)clock; }
};

// The system's backends. Tests replace the factory with a scripted device.
using SerialDeviceFactory = std::function<std::unique_ptr<SerialDevice>()>;
std::unique_ptr<SerialDevice> CreateSerialDevice();
void SetSerialDeviceFactory(SerialDeviceFactory factory);  // empty: the system's backends
// A port whose backend follows the name of the port it opens: a URL reaches a network serial
// server, any other name a local device.
std::unique_ptr<SerialDevice> CreateSystemSerialDevice();
std::unique_ptr<SerialDevice> CreateLocalSerialDevice();  // per operating system
