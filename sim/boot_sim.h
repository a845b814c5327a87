#pragma once

#include "sim/boot_machine.h"
#include "sim/pty_pair.h"
#include "sim/sim_log.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A simulated bootloader on a pseudo-terminal, served from a background thread until it is
// destroyed. The host opens SlavePath() as its serial port. It keeps real time with the steady
// clock and never uses the program's replaceable clock, which tests may have made virtual.
// Every setter may be called at any time from any thread.
class BootSim {
public:
    explicit BootSim(BootSimOptions options = {});
    ~BootSim();
    BootSim(const BootSim&) = delete;
    BootSim& operator=(const BootSim&) = delete;

    const std::string& SlavePath() const { return pty_.SlavePath(); }
    // The rate the host's end of the line was last set to, as the line itself has it; 0 once closed.
    uint32_t LineRate() const;
    // The stop bits the host's end of the line was set to: 1 or 2.
    int LineStopBits() const;
    SimFrameLog& Log() { return log_; }
    const SimFrameLog& Log() const { return log_; }

    // Waits until the device has taken in this many bytes since it started, and sent its echo
    // and answers to them (or its line has closed); false when the limit passed first. A test on
    // a virtual clock holds its time still meanwhile, however long the machine keeps this thread
    // from running.
    bool WaitHandled(size_t bytes, std::chrono::milliseconds limit) const;

    void SetEcho(bool on);
    void SetIdentity(uint8_t address, const SimIdentity& identity);

    // The simulated program memory.
    std::vector<uint8_t> ReadFlash(uint32_t address, size_t length) const;
    std::optional<std::vector<uint8_t>> FlashPage(uint32_t address) const;
    SimFlash FlashCopy() const;

    // Faults.
    void IgnoreIdentify(int count) { WithFaults([&](SimFaults& f) { f.IgnoreIdentify = count; }); }
    void SetSilent(bool on) { WithFaults([&](SimFaults& f) { f.Silent = on; }); }
    // The WritePage reply for a page (counted from 0 since the last Identify) at an attempt
    // (counted from 1 per page address). Only the 244 and 252 bootloaders report a status; a
    // failing status leaves the page unwritten.
    void SetWriteStatus(int page, int attempt, uint8_t flags, uint8_t result)
    {
        WithFaults([&](SimFaults& f) { f.WriteStatus[{page, attempt}] = {flags, result}; });
    }
    void BusyReplies(int count) { WithFaults([&](SimFaults& f) { f.Busy = count; }); }
    void BadChecksumReplies(int count) { WithFaults([&](SimFaults& f) { f.BadChecksum = count; }); }
    void ZeroHeaderReplies(int count) { WithFaults([&](SimFaults& f) { f.ZeroHeader = count; }); }
    void ShortLengthReplies(int count) { WithFaults([&](SimFaults& f) { f.ShortLength = count; }); }
    void StallNextReply(size_t afterBytes, int ms)
    {
        WithFaults([&](SimFaults& f) {
            f.StallAfter = afterBytes;
            f.StallMs = ms;
        });
    }
    // Paces every byte sent (echo and replies) as a line at this rate would, with a start bit,
    // 8 data bits and the stop bits; 0 sends at once.
    void ThrottleOutput(uint32_t baud, int stopBits = 2)
    {
        WithFaults([&](SimFaults& f) {
            f.ThrottleBaud = baud;
            f.StopBits = stopBits;
        });
    }
    // Paces every byte sent as a real line would at the rate and stop bits the host set on its
    // end, read at every reply, so that a download takes its time on the line; ThrottleOutput
    // wins over it. Off (bytes leave at once) until asked for.
    void PaceAsLine(bool on);
    // Holds every reply back this long before its first byte, as an adapter's latency timer does.
    void SetReplyDelay(int ms) { WithFaults([&](SimFaults& f) { f.ReplyDelayMs = ms; }); }
    void HangUpAtFinish(bool on) { WithFaults([&](SimFaults& f) { f.HangUpAtFinish = on; }); }
    void ClearFaults() { WithFaults([](SimFaults& f) { f = SimFaults{}; }); }
    // The port vanishes: both ends of the pseudo-terminal close and serving ends. Returns once
    // they are closed.
    void CloseMaster();

    // A production line: the board is taken out and the next one put in. The line stays silent
    // (the echo goes on) for quiet and for at least BootMachine::QuietRequests requests, then a
    // new board answers: empty flash, the faults in force, and the identity given (else the same
    // as before) for every address.
    void SwapBoard(std::chrono::milliseconds quiet, std::optional<SimIdentity> identity = std::nullopt);
    // Swaps the board after every Finish, each new board taking the next identity of the list
    // (the last one, or the identity in force, once the list is used up).
    void SwapBoardAfterFinish(std::chrono::milliseconds quiet, std::vector<SimIdentity> identities = {});
    int Boards() const;  // boards put in so far, the first one counted
    // A line of boards, each with its own faults (BootMachine::RunLine), and what became of them.
    void RunLine(std::vector<SimBoard> boards);
    std::vector<SimBoardRecord> LineBoards() const;
    bool Closed() const;  // the line has gone (CloseMaster, or a fault that pulls the adapter)

private:
    template <class Change>
    void WithFaults(Change&& change)
    {
        std::lock_guard lock(mutex_);
        change(machine_.Faults());
    }

    void Serve();
    // hangUp: set when the request ends the line (HangUpAtFinish).
    std::optional<SimReply> Decide(const Bytes& raw, bool& hangUp);
    bool Send(const SimReply& out);
    bool WriteOut(const uint8_t* data, size_t count);
    bool PauseUntil(std::chrono::steady_clock::time_point until);
    bool Stopping() const;
    void Wake();

    PtyPair pty_;
    int wake_[2] = {-1, -1};
    SimFrameLog log_;

    mutable std::mutex mutex_;
    mutable std::condition_variable stateChanged_;
    bool stopping_ = false;
    bool closeRequested_ = false;
    bool closed_ = false;
    bool pacedAsLine_ = false;
    size_t handled_ = 0;  // bytes received, echoed and answered
    BootMachine machine_;

    std::thread thread_;
};
