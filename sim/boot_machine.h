#pragma once

#include "sim/sim_faults.h"
#include "sim/sim_flash.h"
#include "sim/sim_frame.h"
#include "sim/sim_variant.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct BootSimOptions {
    bool Echo = true;  // RS-485 with echo: every received byte goes straight back
    // The bootloader addresses the device answers, each with what its Identify tells.
    std::map<uint8_t, SimIdentity> Answers{{240, {}}, {241, {}}, {244, {}}, {252, {}}};
    uint8_t QueryAddress = 244;  // the address given to the device query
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
    const SimFlash& Flash() const { return flash_; }

    // A production line: the line stays silent until the quiet has passed and left at least
    // QuietRequests requests unanswered (a host's Identify with its retries), then a new board
    // answers.
    static constexpr int QuietRequests = 3;
    void StartSwap(TimePoint quietUntil, std::optional<SimIdentity> identity);
    void SwapAfterFinish(std::chrono::milliseconds quiet, std::vector<SimIdentity> identities);
    int Boards() const { return boards_; }

private:
    struct PageBuffer {
        Bytes Data;
        bool Written = false;  // committed once: the next piece starts a fresh page
    };

    std::optional<Bytes> Answer(const SimFrame& frame, TimePoint now);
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
};
