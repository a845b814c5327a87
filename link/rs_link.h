#pragma once

#include "link/frame_layout.h"
#include "link/rs_base.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The kinds of line, as the settings and --port-type number them.
enum LinePortType : uint8_t {
    Rs232 = 0,
    Rs422 = 1,          // RS-485 without echo
    Rs485WithEcho = 2,  // every byte sent comes back first
};

// The serial device link: frame layouts, and the transport that exchanges a sealed request for
// a tested reply, with the RS-485 echo handled.
class TZr_RS : public TZr_RS_Base {
public:
    TZr_RS(TMenuItem* menuParent, TMenuItem* secondMenuParent);

    LinePortType PortType = Rs232;
    bool ShortHeader = false;
    bool LongLength = false;
    uint16_t ByteTimeout = 200;
    uint16_t ReplyTimeout = 1000;
    // Lets an RS-485 device turn its line around: the pause before every request of Transact.
    static constexpr uint32_t TransactPauseMs = 2;
    // Set while a download runs: the link has one buffer and must not be re-entered.
    bool DownloadActive = false;
    // What the menu command "Номер СОМ-порта" runs its dialogs through: whoever gives the link a
    // menu gives these with it. Without them the command does nothing.
    PortDialogs* MenuDialogs = nullptr;
    // How long each reply took beyond its time on the line, in microseconds, since last cleared:
    // a USB adapter's latency timer shows up here.
    std::vector<int32_t> ReplyExcessUs;

    // A number outside the kinds counts as RS-232.
    void SetPortType(uint8_t value);

    // Frame half.
    bool CheckReplySum() override;
    void SealRequest() override;
    void PutChar(char c) override;
    char GetChar() override;
    std::string GetString() override;
    void BeginRequest(uint8_t address, uint8_t command) override;
    // The frame layout that the two flags select.
    FrameLayout Layout() const { return {ShortHeader, LongLength}; }
    // Reply offsets of the layout in force.
    int StatusOffset() const;
    int PayloadOffset() const;

    // Transport half.
    virtual void ReceiveReply();
    virtual void SendRequest();
    virtual void Exchange();
    void Transact() override;
    void TransactOnce() override;
    void SendCommand(uint8_t address, uint8_t command) override;
    // Sends nothing on a bus unless the caller confirmed that one device alone is switched on
    // (asked with OneDeviceQuestion): every device would answer address 0 at once.
    int32_t QueryDevice(bool oneDeviceConfirmed) override;
    bool NeedsOneDeviceConfirmation() const;
    // The port failed under the exchange: closes it (so that a replugged adapter can take its
    // name again) and throws PortLostError.
    [[noreturn]] void LosePort();

    // Library download procedures for the 240, 241 and 252 bootloaders.
    void LoadProgramTyped(const std::string& fileName, bool checkType, double clockHz,
                          uint16_t expectedType) override;
    void LoadProgramKeepHead(const std::string& fileName) override;
    void LoadProgramChecked(const std::string& fileName) override;

private:
    // The name of the request in the buffer, for the trace.
    const char* RequestName() const;
    void Pause(uint32_t ms);

    bool readingEcho_ = false;
    // When the request had left the line: its echo read, or its line time after the write.
    std::chrono::steady_clock::time_point sentAt_;
};

// The program's one link object; created by the main window, owned by the application object.
extern TZr_RS* LinkDevice;

// Transport messages.
extern const char* const NoLinkMessage;
extern const char* const ByteDelayMessage;
extern const char* const ExchangeErrorMessage;
extern const char* const DeviceBusyMessage;
// The caller asks it before QueryDevice when NeedsOneDeviceConfirmation.
extern const char* const OneDeviceQuestion;
// A two-byte length field that says more than the reply area holds.
extern const char* const ReplyTooLongMessage;
// A write that the port did not take within its time: the line is stalled, not gone.
extern const char* const WriteStalledMessage;
// Port n vanished under an exchange; the device may be left half-written.
std::string PortLostText(int port);
