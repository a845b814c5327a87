#pragma once

#include "cli/cli_options.h"
#include "cli/run_events.h"
#include "link/firmware_image.h"
#include "platform/serial_device.h"

#include <ostream>
#include <vector>

class AppendFile;

// Several ports at once, one station per port: each slot waits for its board, loads it, waits for
// it to leave and goes on whatever the others do, on a thread of its own with its own link,
// session, journal and latency note. Their lines share the screen (redrawn in place on a
// terminal, prefixed with the port elsewhere) and their rows the log, each appended whole under
// its lock. The first Ctrl+C ends every slot as one station ends (a board being written is
// finished first); a second abandons them. With --json every event carries its port, and the run
// ends with each port's tally and the whole run's.
//
// The exit status: 130 when a board was abandoned; else 1 when any board failed or was not
// written; else 3 when a slot saw no board within --wait-seconds; else 0.
// json: where each port's JSON events go; run: the events of the whole run (its tally).
int RunStationSlots(const CliOptions& options, const std::vector<PortRef>& ports, const FirmwareImage* image,
                    AppendFile* log, std::ostream& json, RunEvents& run, bool terminal, bool colour);
