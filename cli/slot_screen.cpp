/*
 * Keeps a block of status lines, one per slot, at the bottom of a terminal while messages scroll
 * above it. Line erases the block, prints and draws it again; Show rewrites a single row in place.
 * Both count on the cursor resting at the start of the row just below the block. One mutex covers
 * the states and the output: the public methods take it, and the private helpers expect it to be
 * held. SlotLines cuts a character stream into whole lines for a view.
 */
#include "cli/slot_screen.h"

#include "cli/text_columns.h"
#include "common/text.h"

#include <utility>

namespace {
constexpr const char* ClearLine = "\r\x1b[2K";
}  // namespace

// states_ is sized from ports_, not from the parameter already moved from; this relies on ports_
// being declared before states_.
SlotScreen::SlotScreen(std::ostream& out, std::vector<std::string> ports, bool redraw, std::function<int()> columns)
    : out_(out), ports_(std::move(ports)), states_(ports_.size()), redraw_(redraw), columns_(std::move(columns))
{
    std::lock_guard<std::mutex> hold(lock_);
    DrawStates();
}

SlotScreen::~SlotScreen() { Close(); }

void SlotScreen::Close()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Both flags go off, so later calls still print lines and store states but no longer move the
    // cursor.
    redraw_ = false;
    drawn_ = false;
}

void SlotScreen::Line(std::size_t slot, const std::string& text)
{
    std::lock_guard<std::mutex> hold(lock_);
    EraseStates();
    // npos fails the range test as well, which leaves a line of the whole run without a prefix.
    const std::string prefix = slot < ports_.size() ? "[" + ports_[slot] + "] " : "";
    std::size_t start = 0;
    // A message of several lines keeps its port on each.
    for (;;) {
        const std::size_t end = text.find('\n', start);
        out_ << prefix << text.substr(start, end == std::string::npos ? std::string::npos : end - start) << '\n';
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    DrawStates();
    out_.flush();
}

void SlotScreen::Show(std::size_t slot, const SlotState& state)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (slot >= states_.size())
        return;
    // Stored even when nothing is drawn, for State and the next full redraw.
    states_[slot] = state;
    if (!redraw_ || !drawn_)
        return;
    // Only the slot's own line: the cursor goes up to it and comes back.
    const std::size_t up = states_.size() - slot;
    // With three slots, slot 1 lies 3 - 1 = 2 rows above the cursor. Going down the same number
    // and returning to column one restores the resting place that the next move counts from.
    out_ << "\x1b[" << up << "A" << ClearLine << StateLine(slot) << "\x1b[" << up << "B\r";
    out_.flush();
}

SlotState SlotScreen::State(std::size_t slot) const
{
    std::lock_guard<std::mutex> hold(lock_);
    return slot < states_.size() ? states_[slot] : SlotState{};
}

std::string SlotScreen::StateLine(std::size_t slot) const
{
    const SlotState& s = states_[slot];
    std::string state;
    switch (s.Now) {
    case SlotState::Stage::Waiting: state = Text("cli.slot.waiting"); break;
    case SlotState::Stage::Identified: state = Text("cli.slot.identified", {{"device", s.Detail}}); break;
    case SlotState::Stage::Writing:
        // The percentage is rounded down, 5 of 16 pages giving 31, and is 0 while the page count
        // is still 0.
        state = Text("cli.slot.writing",
                     {{"page", s.Page}, {"pages", s.Pages}, {"percent", s.Pages ? s.Page * 100 / s.Pages : 0}});
        break;
    case SlotState::Stage::Finished: state = Text("cli.slot.finished"); break;
    case SlotState::Stage::Failed: state = Text("cli.slot.failed", {{"what", s.Detail}}); break;
    case SlotState::Stage::AdapterGone: state = Text("cli.slot.adapter-gone"); break;
    case SlotState::Stage::Leaving: state = Text("cli.slot.leaving"); break;
    case SlotState::Stage::Stopped: state = Text("cli.slot.stopped"); break;
    }
    const std::string line = Text("cli.slot.line", {{"port", ports_[slot]}, {"state", state}, {"boards", s.Boards}});
    const int columns = columns_ ? columns_() : 0;
    // The last column is left free: a line that fills it wraps on some terminals.
    return columns > 1 ? FitToColumns(line, columns - 1) : line;
}

void SlotScreen::EraseStates()
{
    if (!redraw_ || !drawn_)
        return;
    // Goes up one row per slot and clears from there to the end of the screen. This holds only
    // while each state fits one row, which is why StateLine cuts its text.
    out_ << "\x1b[" << states_.size() << "A\r\x1b[J";
    drawn_ = false;
}

void SlotScreen::DrawStates()
{
    // drawn_ stays false without redraw, so EraseStates and Show send no cursor moves either.
    if (!redraw_)
        return;
    for (std::size_t slot = 0; slot < states_.size(); ++slot)
        out_ << ClearLine << StateLine(slot) << '\n';
    drawn_ = true;
    out_.flush();
}

// No buffer is ever set, so each character written to the stream arrives here.
int SlotLines::overflow(int c)
{
    // An eof carries no character; not_eof returns another value, since eof itself would report
    // failure.
    if (c == traits_type::eof())
        return traits_type::not_eof(c);
    if (c == '\n') {
        // The newline is not passed on, as the view ends the line itself. Text after the last
        // newline waits in line_ for the next one.
        view_.Line(slot_, line_);
        line_.clear();
    } else {
        line_ += static_cast<char>(c);
    }
    return c;
}
