/*
 * Forwards serial calls to the platform's own device while tallying openings and written bytes in
 * variables the caller owns, so the tallies can be read without access to the device object.
 */
#pragma once

#include "platform/serial_device.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

// The system's serial devices, with every opening and every byte written counted. A rate above
// maxRate is refused as a driver refuses one it cannot run: the port keeps the rate it had.
class CountingSerialDevice : public SerialDevice {
public:
    // Both counters are held by reference and never reset here: they must outlive the device, and
    // devices given the same pair add to one total.
    CountingSerialDevice(int& opens, size_t& written, uint32_t maxRate = std::numeric_limits<uint32_t>::max())
        : inner_(CreateSystemSerialDevice()), opens_(opens), written_(written), maxRate_(maxRate)
    {
    }

    bool Probe(const PortRef& n) override { return inner_->Probe(n); }
    bool Open(const PortRef& n) override
    {
        // Counted before the attempt, so an opening that fails counts too; Probe does not.
        ++opens_;
        return inner_->Open(n);
    }
    void Close() override { inner_->Close(); }
    bool IsOpen() const override { return inner_->IsOpen(); }
    intptr_t Handle() const override { return inner_->Handle(); }
    bool GetLine(LineSettings& line) override { return inner_->GetLine(line); }
    bool SetLine(const LineSettings& line) override
    {
        // The check comes first, so refused settings never reach the port: with maxRate 115200,
        // 115200 is passed on and 230400 returns false.
        return line.BaudRate <= maxRate_ && inner_->SetLine(line);
    }
    void SetDTR(bool on) override { inner_->SetDTR(on); }
    void SetRTS(bool on) override { inner_->SetRTS(on); }
    void PurgeInput() override { inner_->PurgeInput(); }
    void PurgeOutput() override { inner_->PurgeOutput(); }
    long Write(const uint8_t* data, size_t count) override
    {
        // Counts what the device took, not what was asked: 60 of 100 bytes adds 60. A negative
        // result would wrap to a huge size_t, hence the test before adding.
        const long n = inner_->Write(data, count);
        if (n > 0)
            written_ += static_cast<size_t>(n);
        return n;
    }
    long Read(uint8_t* data, size_t max) override { return inner_->Read(data, max); }
    bool WaitReadable(uint32_t ms) override { return inner_->WaitReadable(ms); }
    PortProblem LastProblem() const override { return inner_->LastProblem(); }
    std::optional<bool> LowLatency() const override { return inner_->LowLatency(); }

private:
    std::unique_ptr<SerialDevice> inner_;
    int& opens_;
    size_t& written_;
    uint32_t maxRate_;
};
