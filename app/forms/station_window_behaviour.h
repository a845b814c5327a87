#pragma once

#include "app/forms/station_runner.h"
#include "app/forms/station_window_view.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The job as the station window shows it.
struct StationDescription {
    std::string Name;
    std::string ImageFile; // the path
    std::string ImageSha256;
    uint8_t Variant = 0;
    std::string Log;
    std::vector<std::string> Ports; // as given
};

// The boards of every port together.
struct StationTotals {
    uint32_t Boards = 0, Finished = 0, Failed = 0;
    bool operator==(const StationTotals&) const = default;
};

// The station window without a toolkit: a tile per port fed by the line's slots, the totals,
// Start and Stop (the first Ctrl+C of the command line: each board being written is finished,
// then its port stops), a close that waits for the boards being written, and a log that cannot
// be written stopping the whole line with a box. Nothing in it changes the image, the ports or
// the settings. The Qt and Win32 windows only draw it and forward the user's input.
class StationWindowBehaviour {
public:
    StationWindowBehaviour(StationWindowView& view, StationDescription description, StationRunner& runner);
    // A line still running is abandoned and waited for.
    ~StationWindowBehaviour();
    StationWindowBehaviour(const StationWindowBehaviour&) = delete;
    StationWindowBehaviour& operator=(const StationWindowBehaviour&) = delete;

    // Caption, header, tiles and totals drawn; the focus on Start.
    void FirstShow();
    void StartClicked();
    void StopClicked();
    // The user closes the window. True: it may go now. While a board is written the user is asked
    // first; a yes (or no board being written) stops the line and the window goes at its end.
    bool CloseRequested();
    // On the window's thread after Wake: the tiles that changed are drawn, the end of the line
    // and a log that failed are dealt with.
    void Update();

    bool Running() const { return running_; }
    // A bootloader has answered on some port: its board is being written.
    bool BoardBeingWritten() const;
    StationTotals Totals() const;
    const StationDescription& Description() const { return description_; }

    class Board;

private:
    void ShowCommands();
    void Stop();

    StationWindowView& view_;
    StationDescription description_;
    StationRunner& runner_;
    std::unique_ptr<Board> board_;
    std::atomic<int> stops_{0};
    std::atomic<bool> ended_{false};
    bool running_ = false;
    bool started_ = false; // a line has run since the window opened
    bool closing_ = false; // the window goes once the line has ended
    bool logFaultTold_ = false; // this run's log has refused a row, and the box said so
};
