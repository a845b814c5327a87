#pragma once

#include "cli/board_progress.h"
#include "cli/board_record.h"
#include "cli/cli_options.h"
#include "link/download_outcome.h"
#include "link/firmware_image.h"
#include "platform/serial_device.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

class AppendFile;
class LockedNote;
class TZr_RS;

// What tells that a file has changed: its size and the time it was last written.
struct FileStamp {
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Time{};
    bool operator==(const FileStamp&) const = default;
};

// One board loaded through the link: how it ended, what the device said, the last message shown.
struct BoardResult {
    DownloadOutcome Outcome = DownloadOutcome::Error;
    DownloadReport Report;
    std::string Message;
    double Seconds = 0;  // from the start of the wait for the bootloader
    std::optional<double> WriteSeconds;  // from its answer; none when it never answered
    std::string Code;                    // OutcomeCode
};

// A flashing station: the link on its port, the image checked once, and the log when there is one.
// Loads one board, or (a production line) board after board: a board counts as the next one only
// once the bootloader of the last has fallen silent, so none is loaded twice.
class Station {
public:
    // Each board's progress and events are told through board and events, its lines on out; its
    // messages go where the link's session sends them. stops counts the requests to stop (Ctrl+C,
    // a window's Stop): the first ends the line once the board being written is done.
    Station(TZr_RS& link, const CliOptions& options, PortRef port, FirmwareImage image, AppendFile* log,
            BoardContext& board, RunEvents& events, std::ostream& out, std::function<int()> stops);

    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;
    void ColourEndLines(bool colour) { colour_ = colour; }

    int RunOnce();  // the exit code of the one board's outcome
    int RunLine();  // 0 when every board handled finished, else 1; 130 when one was abandoned
    // The boards of the line so far, by how they ended.
    const RunTally& Tally() const { return tally_; }

private:
    BoardResult Load();
    // Before the first write to a board: whether its row can be written, and its journal, which
    // records it should the program die. False, after the message, leaves the board untouched.
    bool ReadyToRecord(const DownloadReport& report);
    BoardRecord RecordOf(const BoardResult& result) const;
    double SecondsSinceStart() const;  // of the board being loaded
    std::optional<double> WriteSecondsSoFar() const;  // since its bootloader answered, if it has
    // After each page: the journal's count of pages written, should the program die.
    void NotePages(const DownloadReport& report);
    // The board's row: nothing without a log, else whether it was written (the message shown
    // when not). A row refused is left in the journal, for the next start to write.
    std::optional<bool> Record(const BoardResult& result);
    // The one outcome of a board, as the text, the JSON and the exit code tell it.
    int TellResult(const BoardResult& result, std::optional<bool> logged);
    bool WaitForNextBoard();
    // Opens the port once; when it is gone, says so and tries about once a second until it opens
    // again. False when Ctrl+C ended the wait.
    bool WaitForAdapter();
    bool ImageStillCurrent();
    void Take(FirmwareImage image);

    TZr_RS& link_;
    const CliOptions& options_;
    PortRef port_;
    std::optional<FirmwareImage> image_;
    std::string imageSha256_;
    std::optional<FileStamp> imageStamp_;
    AppendFile* log_;
    std::unique_ptr<LockedNote> journal_;
    BoardRecord interrupted_;  // the journal's record while the board is written
    std::chrono::steady_clock::time_point loadStart_;
    BoardContext& board_;
    RunEvents& events_;
    std::ostream& out_;
    std::function<int()> stops_;
    bool colour_ = false;
    RunTally tally_;
};
