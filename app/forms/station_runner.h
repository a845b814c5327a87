#pragma once

#include "cli/slot_view.h"
#include "cli/station_line.h"

#include <functional>

// What the station window runs: the job's line, its slots on threads of their own. A fake
// engine stands in for it in the tests.
class StationRunner {
public:
    virtual ~StationRunner() = default;
    // Starts the line; its slots tell the view what they do, from their threads, and ended is
    // called on the line's thread once every slot has ended.
    virtual void Start(SlotView& view, StationControl control, std::function<void()> ended) = 0;
    // On the window's thread, after ended: the line's threads and links are gone.
    virtual void Finish() = 0;
};
