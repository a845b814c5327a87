#pragma once

#include "sim/sim_frame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The requests with this command that bootsim received, each counted once: a reply that a busy
// machine made late has the host send the same frame again at once, and that copy is not another
// request. bootsim answers in real time, so only this count is the same on a loaded machine.
inline size_t SentRequests(const std::vector<SimFrame>& frames, uint8_t command)
{
    size_t count = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].SumOk && frames[i].Command == command && (i == 0 || frames[i].Raw != frames[i - 1].Raw))
            ++count;
    return count;
}
