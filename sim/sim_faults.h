#pragma once

#include "sim/sim_frame.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

// Faults the simulated device is told to show. Counters count down as the faults are shown.
// Plain data: the simulator guards it.
struct SimFaults {
    int IgnoreIdentify = 0;  // Identify requests that get no answer
    bool Silent = false;     // no request gets an answer (the line still echoes)
    int Busy = 0;            // replies that carry the busy status instead of doing the command
    int BadChecksum = 0;
    int ZeroHeader = 0;      // replies whose address and marker word are 0
    int ShortLength = 0;     // replies whose length byte is below the shortest frame
    size_t StallAfter = 0;   // with StallMs: the next reply pauses after this many bytes
    int StallMs = 0;
    uint32_t ThrottleBaud = 0;  // 0: bytes leave at once
    int ReplyDelayMs = 0;       // every reply waits this long first, as a USB adapter's latency timer holds it
    int StopBits = 2;
    // The line goes away once Finish is in, before any reply: a board with its own USB adapter
    // re-enumerates when it starts its program.
    bool HangUpAtFinish = false;
    // A line of boards (BootSim::RunLine), counted in the requests other than Identify that reach
    // the board, 0 for never: the adapter is pulled as this request comes in, or the board is
    // taken out, mid-page as like as not. The request gets no answer.
    int HangUpAtRequest = 0;
    int RemoveAtRequest = 0;
    // The adapter is pulled once the board is out, before the next one is in.
    bool HangUpWhenOut = false;
    // (page index from 0, attempt from 1) -> (flags, result) of a WritePage reply.
    std::map<std::pair<int, int>, std::pair<uint8_t, uint8_t>> WriteStatus;

    // Spoils a reply's header, length or checksum as the counters say.
    void SpoilReply(Bytes& reply);
};
