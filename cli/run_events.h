#pragma once

#include "link/download_outcome.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The end of one board (or of --identify), as scripts are told it.
struct RunResult {
    // finished, failed, mismatch, cancelled, no-answer, port-lost, not-loaded, interrupted, identified
    std::string Outcome;
    // What happened, for scripts, the same in every language: finished, port-busy, no-answer...
    std::string Code;
    int ExitCode = 0;
    std::string Message;
    uint32_t Pages = 0;
    double Seconds = 0;                  // from the start of the wait for the bootloader
    std::optional<double> WriteSeconds;  // from its answer to the end
    std::string Port;                    // "COM5", or the path or URL given; empty before a port
    std::string ImageSha256;  // empty where no image was read
    std::optional<uint16_t> McuType;
    std::optional<uint16_t> Version;
    // Whether the board's row is in the log; nothing without a log.
    std::optional<bool> Logged;
    // A board that an earlier run left without its row, told at this start.
    bool Earlier = false;
};

struct RunTally {
    uint32_t Boards = 0;
    uint32_t Finished = 0;
    uint32_t Failed = 0;
    uint32_t Mismatched = 0;
    uint32_t Other = 0;  // cancelled or unanswered
};

// What a run tells a script, beside the text for people: nothing by default; JSON Lines with
// --json (json_events.h).
class RunEvents {
public:
    virtual ~RunEvents() = default;
    virtual void Waiting() {}
    // The bootloader's answer as the report holds it.
    virtual void Identified(uint8_t, const DownloadReport&) {}
    virtual void Warning(const std::string&, std::optional<std::size_t>) {}
    virtual void Page(uint32_t, uint32_t, double) {}
    virtual void Result(const RunResult&) {}
    virtual void Tally(const RunTally&) {}
    // After the tallies of several ports: the whole run's.
    virtual void WholeRunTally(const RunTally&) {}
    // A station's line between boards: its adapter gone, and the wait for the board just loaded
    // to be taken away.
    virtual void AdapterGone() {}
    virtual void AwaitingRemoval() {}
};
