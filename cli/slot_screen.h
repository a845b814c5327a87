#pragma once

#include "cli/slot_view.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

// The screen of several slots at once. On a terminal every slot has a line of its own, redrawn in
// place, and each slot's messages and end lines print above them, prefixed with its port.
// Elsewhere (a pipe, a file, TERM unset or dumb) only the prefixed lines, never a redraw. Safe to
// call from the slots' threads.
class SlotScreen : public SlotView {
public:
    // columns: the terminal's width now (0 when unknown); a slot's line never wraps, which would
    // break the redraw.
    SlotScreen(std::ostream& out, std::vector<std::string> ports, bool redraw, std::function<int()> columns = {});
    ~SlotScreen() override;
    SlotScreen(const SlotScreen&) = delete;
    SlotScreen& operator=(const SlotScreen&) = delete;

    // A line of a slot's, "[COM3] " before it; npos for a line of the whole run, with no port.
    void Line(std::size_t slot, const std::string& text) override;
    void Show(std::size_t slot, const SlotState& state) override;
    SlotState State(std::size_t slot) const override;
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
    std::function<int()> columns_;
    bool drawn_ = false;
    mutable std::mutex lock_;
};

// A stream for one slot's lines: each whole line goes to the view as the slot's.
class SlotLines : public std::streambuf {
public:
    SlotLines(SlotView& view, std::size_t slot) : view_(view), slot_(slot) {}

protected:
    int overflow(int c) override;

private:
    SlotView& view_;
    std::size_t slot_;
    std::string line_;
};
