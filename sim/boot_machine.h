#pragma once

#include "sim/sim_faults.h"
#include "sim/sim_flash.h"
#include "sim/sim_frame.h"
#include "sim/sim_variant.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

struct BootSimOptions {
    bool Echo = true;  // RS-485 with echo: every received byte goes straight back
    // The bootloader addresses the device answers, each with what its Identify tells.
    std::map<uint8_t, SimIdentity> Answers{{240, {}}, {241, {}}, {244, {}}, {252, {}}};
    uint8_t QueryAddress = 244;  // the address given to the device query
};

// One board of a line: what it answers to Identify (else the identity in force) and the faults it
// shows once it has answered its first Identify.
struct SimBoard {
    std::optional<SimIdentity> Identity;
    SimFaults Faults;
};

// A board of a line as it left the line (or is still in): whether it answered an Identify, and
// its flash.
struct SimBoardRecord {
    bool Answered = false;
    SimFlash Flash;
};

// A reply on its way out, with how the line is to hold it back.
struct SimReply {
    Bytes Frame;
    size_t StallAfter = 0;
    int StallMs = 0;
    int DelayMs = 0;
};

// The bootloader as a state machine: what the device does with each request and what it answers,
// apart from the line that carries the bytes. Time is what the caller says it is. Not locked: the
// simulator guards it.
class BootMachine {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit BootMachine(BootSimOptions options) : options_(std::move(options)) {}

    // The device's answer to a request received at this moment; none when it keeps silent.
    std::optional<SimReply> Receive(const SimFrame& frame, TimePoint now);

    BootSimOptions& Options() { return options_; }
    const BootSimOptions& Options() const { return options_; }
    SimFaults& Faults() { return faults_; }
    // Set by a request that pulls the adapter; the line is to close without answering it.
    bool TakeHangUp() { return std::exchange(hangUp_, false); }
    const SimFlash& Flash() const { return flash_; }

    // A production line: the line stays silent until the quiet has passed and left at least
    // QuietRequests requests unanswered (a host's Identify with its retries), then a new board
    // answers.
    static constexpr int QuietRequests = 3;
    void StartSwap(TimePoint quietUntil, std::optional<SimIdentity> identity);
    void SwapAfterFinish(std::chrono::milliseconds quiet, std::vector<SimIdentity> identities);
    int Boards() const { return boards_; }

    // A line of boards, each taken out by StartSwap (or a fault) and the next one put in after the
    // quiet. Each board takes the next plan, the first one now; a board without an identity of its
    // own answers as the line's first did, boards past the plans without faults. Only Identify
    // requests count towards the quiet: the retries of a request to a board taken out under it do
    // not.
    void RunLine(std::vector<SimBoard> boards);
    // Every board of the line so far, the one still in last.
    std::vector<SimBoardRecord> LineBoards() const;

private:
    struct PageBuffer {
        Bytes Data;
        bool Written = false;  // committed once: the next piece starts a fresh page
    };

    std::optional<Bytes> Answer(const SimFrame& frame, TimePoint now);
    // The line's faults of a request to the board in: false when it is not to be answered.
    bool LineRequest(const SimFrame& frame, TimePoint now);
    void BoardIn();
    void TakePlan();
    void TakeOut(TimePoint now);
    // The variant's page buffer; starting a page clears one that has already been written.
    PageBuffer& PageFor(const SimVariant& variant, bool startsPage);
    bool LoadPiece(const SimVariant& variant, const Bytes& payload);
    std::optional<Bytes> WritePage(const SimVariant& variant, const Bytes& payload);

    BootSimOptions options_;
    SimFaults faults_;
    SimFlash flash_;
    std::map<uint8_t, PageBuffer> pageBuffers_;
    int pageIndex_ = -1;
    int attempt_ = 0;
    std::optional<uint32_t> lastPageAddress_;
    // The production-line mode.
    std::optional<TimePoint> quietUntil_;
    int unansweredInQuiet_ = 0;
    std::optional<SimIdentity> nextIdentity_;
    std::optional<std::chrono::milliseconds> swapAfterFinish_;
    std::vector<SimIdentity> swapIdentities_;
    int boards_ = 1;
    bool hangUp_ = false;
    // RunLine.
    bool line_ = false;
    std::deque<SimBoard> plans_;
    std::map<uint8_t, SimIdentity> lineIdentities_;  // a board's without one of its own
    SimFaults pendingFaults_;  // the board's own, armed by its first answer to Identify
    bool armFaults_ = false;
    bool identified_ = false;
    int requests_ = 0;  // other than Identify, since the board is in
    bool boardIn_ = true;
    std::vector<SimBoardRecord> lineRecords_;
};
