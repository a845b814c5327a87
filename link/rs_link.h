#pragma once

#include "common/link_error.h"
#include "common/text.h"
#include "link/frame_layout.h"
#include "link/latency_note.h"
#include "link/rs_base.h"

#include <array>
#include <optional>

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
    // How long the replies took beyond their time on the line since last cleared (at the start of
    // each download): a USB adapter's latency timer shows up here.
    ReplyDelays ReplyExcess;
    // A whole reply heard only after its time-out, since last cleared: at most how many ms after
    // the time-out it was seen (the least of them).
    std::optional<uint32_t> LateReplyMs;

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
    // Takes what came in after a reply's time-out, before anything would discard it (a purge, a
    // reopening): it goes to the trace with its bytes and how late it was seen, and a whole reply
    // sets LateReplyMs. Nothing when no reply has timed out since the last request.
    void HearLateReply();
    // A pause of ms, after which what came in late is heard.
    void PauseHearingLate(uint32_t ms);

    // Library download procedures for the 240, 241 and 252 bootloaders.
    void LoadProgramTyped(const std::string& fileName, bool checkType, double clockHz,
                          uint16_t expectedType) override;
    void LoadProgramKeepHead(const std::string& fileName) override;
    void LoadProgramChecked(const std::string& fileName) override;

private:
    // The name of the request in the buffer, for the trace.
    const char* RequestName() const;
    // Reads one frame into the reply area; on a failure, received and traced tell how far it got.
    void ReceiveFrame(int& received, bool& traced);
    void Pause(uint32_t ms);

    // Reads the echo; a reply in its place throws NoEchoError. afterTimeOut: the last reply timed
    // out, so a reply there may be that one, late, with the echo behind it.
    void ReceiveEcho(bool afterTimeOut);
    // True when what the echo read took is a whole reply from the device, not the request.
    bool EchoIsAReply(int received) const;

    bool readingEcho_ = false;
    int sentCount_ = 0;
    // The last reply's time-out, while what may still come of it has not been heard.
    std::optional<uint32_t> timedOutAt_;
    const char* lateName_ = "";
    std::array<uint8_t, ReplyAreaSize> late_{};
    std::size_t lateCount_ = 0;
    // When the request had left the line: its echo read, or its line time after the write.
    std::chrono::steady_clock::time_point sentAt_;
};

// The program's one link object; created by the main window, owned by the application object.
extern TZr_RS* LinkDevice;

// Transport messages.
constexpr TextKey NoLinkMessage = TextKey("link.no-link");
constexpr TextKey ByteDelayMessage = TextKey("link.byte-delay");
// {status}: the offset of the reply's status byte, or 0 for a bad checksum.
constexpr TextKey ExchangeErrorMessage = TextKey("link.exchange-error");
constexpr TextKey DeviceBusyMessage = TextKey("link.device-busy");
// The caller asks it before QueryDevice when NeedsOneDeviceConfirmation.
constexpr TextKey OneDeviceQuestion = TextKey("link.one-device-question");
// A two-byte length field that says more than the reply area holds.
constexpr TextKey ReplyTooLongMessage = TextKey("link.reply-too-long");
// A write that the port did not take within its time: the line is stalled, not gone.
constexpr TextKey WriteStalledMessage = TextKey("link.write-stalled");
// The link's port vanished under an exchange; the device may be left half-written.
std::string PortLostText(const TZr_RS_Base& link);

// With port type 2 the bytes read as the echo were a whole reply of the device: the line gives no
// echo, and no exchange on it can succeed with this port type.
class NoEchoError : public LinkError {
public:
    using LinkError::LinkError;
};
constexpr TextKey NoEchoMessage = TextKey("link.no-echo");
