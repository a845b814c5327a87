#pragma once

#include "app/forms/station_runner.h"
#include "app/forms/station_window_behaviour.h"
#include "cli/cli_options.h"
#include "link/firmware_image.h"
#include "platform/append_file.h"
#include "platform/serial_device.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A job's line made ready to run: everything that can fail before its first board.
struct PreparedStation {
    CliOptions Options;
    std::vector<PortRef> Ports;
    std::unique_ptr<AppendFile> Log;
    std::optional<FirmwareImage> Image;
    StationDescription Description;
};

// Reads the job (its language taken at once) and readies its line in the command line's order:
// the ports, none twice, the log opened, the boards an earlier run left without their rows
// recorded, the image checked against its lock. When one fails a box says why and Code holds
// the exit status (2 for the job file, as the command line's): the line never starts.
struct StationPreparation {
    std::unique_ptr<PreparedStation> Station;
    int Code = 0;
};
StationPreparation PrepareStation(const std::string& jobFile);

// The station window's program: the job's line readied (a box and the exit status when it cannot
// be), then the toolkit's window over its engine until it is closed.
int RunStation(const std::string& jobFile,
               const std::function<int(const StationDescription&, StationRunner&)>& runWindow);

// The command line's station engine under the window: the line made and destroyed on the
// window's thread (the application object owns its links), run on a thread of its own.
class StationLineRunner : public StationRunner {
public:
    explicit StationLineRunner(PreparedStation& station) : station_(station) {}
    ~StationLineRunner() override { Finish(); }
    void Start(SlotView& view, StationControl control, std::function<void()> ended) override;
    void Finish() override;

private:
    PreparedStation& station_;
    std::unique_ptr<StationLine> line_;
    std::thread thread_;
};
