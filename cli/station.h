#pragma once

#include "cli/board_progress.h"
#include "cli/board_record.h"
#include "cli/cli_options.h"
#include "link/download_outcome.h"
#include "link/firmware_image.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class AppendFile;
class TZr_RS;

// One board loaded through the link: how it ended, what the device said, the last message shown.
struct BoardResult {
    DownloadOutcome Outcome = DownloadOutcome::Error;
    DownloadReport Report;
    std::string Message;
    double Seconds = 0;
};

// A flashing station: the link on its port, the image checked once, and the log when there is one.
// Loads one board, or (a production line) board after board: a board counts as the next one only
// once the bootloader of the last has fallen silent, so none is loaded twice.
class Station {
public:
    // Each board's progress and events are told through board and events.
    Station(TZr_RS& link, const CliOptions& options, int port, FirmwareImage image, AppendFile* log,
            BoardContext& board, RunEvents& events);

    int RunOnce();  // the exit code of the one board's outcome
    int RunLine();  // 0 when every board handled finished, else 1; 130 when one was abandoned

private:
    BoardResult Load();
    bool Record(const BoardResult& result);
    void TellResult(const BoardResult& result);
    bool WaitForNextBoard();
    bool ImageStillCurrent();
    void Take(FirmwareImage image);

    TZr_RS& link_;
    const CliOptions& options_;
    int port_;
    std::optional<FirmwareImage> image_;
    std::string imageSha256_;
    std::optional<std::pair<std::uintmax_t, std::filesystem::file_time_type>> imageStamp_;
    AppendFile* log_;
    BoardContext& board_;
    RunEvents& events_;
};
