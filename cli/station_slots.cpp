#include "cli/station_slots.h"

#include "cli/console.h"
#include "cli/json_events.h"
#include "cli/slot_screen.h"
#include "cli/station_line.h"
#include "common/text.h"
#include "link/port_title.h"

#include <iostream>
#include <memory>
#include <mutex>

int RunStationSlots(const CliOptions& options, const std::vector<PortRef>& ports, const FirmwareImage* image,
                    AppendFile* log, std::ostream& json, RunEvents& run, bool terminal, bool colour)
{
    std::vector<std::string> labels;
    for (const PortRef& port : ports)
        labels.push_back(PortLabel(port));
    SlotScreen screen(std::cout, labels, terminal && !options.Quiet, TerminalColumns);
    std::mutex jsonLock;
    RunEvents plain;
    std::vector<std::unique_ptr<JsonEvents>> scriptEvents;
    for (const std::string& label : labels)
        scriptEvents.push_back(std::make_unique<JsonEvents>(json, label, jsonLock));
    StationControl control;
    control.Stops = Interrupts;
    control.GuardWrites = GuardPageWrites;
    control.Events = [&](std::size_t slot) -> RunEvents& {
        return options.Json ? static_cast<RunEvents&>(*scriptEvents[slot]) : plain;
    };
    control.Quiet = options.Quiet;
    control.PlainLines = !terminal && !options.Quiet;
    control.Colour = colour;
    StationLine line(options, ports, image, log, screen, std::move(control));
    // The first Ctrl+C is answered at once, whatever the slots are doing.
    int told = 0;
    const int code = line.Run([&] {
        const int interrupts = Interrupts();
        if (interrupts > told && told < 2) {
            told = interrupts;
            screen.Line(std::string::npos, Text(interrupts >= 2 ? TextKey("cli.slots.abandoning")
                                                                : TextKey("cli.slots.stopping")));
        }
    });
    screen.Close();
    // --identify and --check load no board: each port's answer is all they tell.
    if (options.Identify || options.Check)
        return code;
    const RunTally total = line.Total();
    std::cout << Text(total.Other > 0 ? TextKey("cli.slots.tally-other") : TextKey("cli.slots.tally"),
                      {{"ports", ports.size()},
                       {"boards", total.Boards},
                       {"finished", total.Finished},
                       {"failed", total.Failed},
                       {"mismatched", total.Mismatched},
                       {"other", total.Other}})
              << std::endl;
    run.WholeRunTally(total);
    return code;
}
