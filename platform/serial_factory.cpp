/*
 * Makes the serial devices, from a replaceable factory or, when none is set, as a PortKindDevice.
 * That device forwards its calls to one backend, local or network, and picks the backend from the
 * port's path at each Probe and Open. The claim setting and the clock are kept here as well as
 * passed on, so that they outlive a change of backend.
 */
#include "platform/network_serial_device.h"
#include "platform/process.h"
#include "platform/port_url.h"
#include "platform/serial_device.h"
#include "platform/tcp_link.h"

#include <utility>

namespace {

// A local static is built at the first call, so a factory can be set even while other files'
// globals are being initialised.
SerialDeviceFactory& Factory()
{
    static SerialDeviceFactory factory;
    return factory;
}

// A port kind is the backend that the port's name picks; the backend changes only when the next
// port to probe or open is of another kind.
class PortKindDevice : public SerialDevice {
public:
    bool Probe(const PortRef& port) override { return For(port).Probe(port); }
    bool Open(const PortRef& port) override
    {
        // Repeated at each Open, since the setting belongs to the calling thread and the next Open
        // may come from another.
        UseFineTimerSlack();
        return For(port).Open(port);
    }
    void Close() override { device_->Close(); }
    bool IsOpen() const override { return device_->IsOpen(); }
    intptr_t Handle() const override { return device_->Handle(); }
    bool GetLine(LineSettings& line) override { return device_->GetLine(line); }
    bool SetLine(const LineSettings& line) override { return device_->SetLine(line); }
    void SetDTR(bool on) override { device_->SetDTR(on); }
    void SetRTS(bool on) override { device_->SetRTS(on); }
    void PurgeInput() override { device_->PurgeInput(); }
    void PurgeOutput() override { device_->PurgeOutput(); }
    long Write(const uint8_t* data, size_t count) override { return device_->Write(data, count); }
    long Read(uint8_t* data, size_t max) override { return device_->Read(data, max); }
    bool WaitReadable(uint32_t ms) override { return device_->WaitReadable(ms); }
    PortProblem LastProblem() const override { return device_->LastProblem(); }
    void KeepClaim(bool on) override
    {
        keepClaim_ = on;
        device_->KeepClaim(on);
    }
    std::optional<bool> LowLatency() const override { return device_->LowLatency(); }
    uint32_t AddedReplyMs() const override { return device_->AddedReplyMs(); }
    std::vector<PortNote> TakeNotes() override { return device_->TakeNotes(); }
    void UseClock(Clock* clock) override
    {
        clock_ = clock;
        device_->UseClock(clock);
    }

private:
    // Both Probe and Open come through here, so merely probing a port of the other kind closes the
    // one that is open.
    SerialDevice& For(const PortRef& port)
    {
        const bool network = IsNetworkPortName(port.Path);
        if (network != network_) {
            // The claim is switched off before Close, which would otherwise keep the old port from
            // other programs.
            device_->KeepClaim(false);
            device_->Close();
            device_ = network ? CreateNetworkSerialDevice(CreateTcpLink()) : CreateLocalSerialDevice();
            // A new backend knows nothing of earlier calls, so it is given the stored claim
            // setting and clock before its first Probe or Open.
            device_->KeepClaim(keepClaim_);
            device_->UseClock(clock_);
            // Set after the new backend exists: if creating it throws, the flag still matches the
            // old one in device_.
            network_ = network;
        }
        return *device_;
    }

    // Must start as false to match the local backend that device_ starts with.
    bool network_ = false;
    bool keepClaim_ = false;
    Clock* clock_ = nullptr;
    std::unique_ptr<SerialDevice> device_ = CreateLocalSerialDevice();
};

} // namespace

std::unique_ptr<SerialDevice> CreateSerialDevice()
{
    if (const SerialDeviceFactory& factory = Factory())
        return factory();
    return CreateSystemSerialDevice();
}

void SetSerialDeviceFactory(SerialDeviceFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<SerialDevice> CreateSystemSerialDevice() { return std::make_unique<PortKindDevice>(); }
