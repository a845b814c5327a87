#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

// What a station's slot is doing, as its line on the screen tells it.
struct SlotState {
    enum class Stage { Waiting, Identified, Writing, Finished, Failed, AdapterGone, Leaving, Stopped };
    Stage Now = Stage::Waiting;
    std::string Detail;  // Identified: type and version; Failed: what failed
    uint32_t Page = 0;   // Writing: pages done of Pages
    uint32_t Pages = 0;
    uint32_t Boards = 0;  // boards done on the slot
};

// The screen of several slots at once. On a terminal every slot has a line of its own, redrawn in
// place, and each slot's messages and end lines print above them, prefixed with its port.
// Elsewhere (a pipe, a file, TERM unset or dumb) only the prefixed lines, never a redraw. Safe to
// call from the slots' threads.
class SlotScreen {
public:
    SlotScreen(std::ostream& out, std::vector<std::string> ports, bool redraw);
    ~SlotScreen();
    SlotScreen(const SlotScreen&) = delete;
    SlotScreen& operator=(const SlotScreen&) = delete;

    // A line of a slot's, "[COM3] " before it; npos for a line of the whole run, with no port.
    void Line(std::size_t slot, const std::string& text);
    void Show(std::size_t slot, const SlotState& state);
    SlotState State(std::size_t slot) const;
    // The slots' lines are left as they stand, for the lines of the end of the run.
    void Close();

private:
    std::string StateLine(std::size_t slot) const;
    void EraseStates();
    void DrawStates();

    std::ostream& out_;
    std::vector<std::string> ports_;
    std::vector<SlotState> states_;
    bool redraw_;
    bool drawn_ = false;
    mutable std::mutex lock_;
};

// A stream for one slot's lines: each whole line goes to the screen with the slot's prefix.
class SlotLines : public std::streambuf {
public:
    SlotLines(SlotScreen& screen, std::size_t slot) : screen_(screen), slot_(slot) {}

protected:
    int overflow(int c) override;

private:
    SlotScreen& screen_;
    std::size_t slot_;
    std::string line_;
};
