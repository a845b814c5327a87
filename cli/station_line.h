#pragma once

#include "cli/cli_options.h"
#include "cli/run_events.h"
#include "cli/slot_view.h"
#include "link/firmware_image.h"
#include "platform/serial_device.h"

#include <functional>
#include <memory>
#include <vector>

class AppendFile;

// How a station is stopped and what it tells beside its view: the requests to stop so far (the
// first ends each slot once the board it writes is done, the second abandons the writing), the
// guard of the pages for a console whose signals end the program, and each slot's script events.
struct StationControl {
    std::function<int()> Stops;
    std::function<void(bool)> GuardWrites = [](bool) {};
    std::function<RunEvents&(std::size_t slot)> Events;
    bool Quiet = false;      // no information messages
    bool PlainLines = false;  // stages as lines of their own, for a view that redraws nothing
    bool Colour = false;      // end lines marked for a terminal
};

// Several ports at once, one station per port: each slot waits for its board, loads it, waits for
// it to leave and goes on whatever the others do, on a thread of its own with its own link,
// session, journal and latency note. Their rows share the log, each appended whole under its lock.
// The engine of the command line's several ports and of the station window.
class StationLine {
public:
    StationLine(const CliOptions& options, std::vector<PortRef> ports, const FirmwareImage* image, AppendFile* log,
                SlotView& view, StationControl control);
    ~StationLine();
    StationLine(const StationLine&) = delete;
    StationLine& operator=(const StationLine&) = delete;

    // Runs every slot to its end; idle is called about every 50 ms meanwhile, on the caller's
    // thread. The exit status: 130 when a board was abandoned; else 1 when any board failed or was
    // not written; else 3 when a slot saw no board within --wait-seconds; else 0.
    int Run(const std::function<void()>& idle = {});
    // The boards of every slot, by how they ended.
    RunTally Total() const;

    struct Slot;

private:
    const CliOptions& options_;
    const FirmwareImage* image_;
    AppendFile* log_;
    StationControl control_;
    std::vector<std::unique_ptr<Slot>> slots_;
};
