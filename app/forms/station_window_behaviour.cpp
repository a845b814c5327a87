#include "app/forms/station_window_behaviour.h"

#include "cli/exit_codes.h"
#include "cli/next_step_table.h"
#include "cli/outcome_table.h"
#include "common/messages.h"
#include "common/text.h"
#include "platform/file_names.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

using Stage = SlotState::Stage;

// The tiles' sources, fed by the slots' threads and read by the window's: every change marks its
// tile and wakes the window once until it has looked.
class StationWindowBehaviour::Board : public SlotView {
public:
    Board(std::size_t slots, StationWindowView& view)
        : tiles_(slots), changed_(slots, true), lastError_(slots), untold_(slots), view_(view)
    {
        for (TileSource& tile : tiles_)
            tile.State.Now = Stage::Stopped;
        for (std::size_t slot = 0; slot < slots; ++slot)
            events_.push_back(std::make_unique<TileEvents>(*this, slot));
    }

    void Line(std::size_t slot, const std::string& text) override
    {
        // A slot's errors reach it as lines; the last one is the reason a failure without a
        // message of its own shows (a port that would not open, a log that refused the row).
        const std::string title = MessageLinePrefix(MessageKind::Error) + ": ";
        std::lock_guard<std::mutex> hold(lock_);
        if (slot < lastError_.size() && text.rfind(title, 0) == 0)
            lastError_[slot] = untold_[slot] = text.substr(title.size());
    }

    void Show(std::size_t slot, const SlotState& state) override
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (slot >= tiles_.size())
                return;
            TileSource& tile = tiles_[slot];
            tile.State = state;
            if (state.Now == Stage::Finished || state.Now == Stage::Failed)
                tile.LastEnd = state.Now;
            if (state.Now == Stage::Failed)
                tile.Reason = state.Message.empty() ? lastError_[slot] : state.Message;
            changed_[slot] = true;
        }
        Nudge();
    }

    SlotState State(std::size_t slot) const override
    {
        std::lock_guard<std::mutex> hold(lock_);
        return slot < tiles_.size() ? tiles_[slot].State : SlotState{};
    }

    // A board's end, told right after its state: the next step, and a row the log refused.
    void Ended(std::size_t slot, const RunResult& result)
    {
        if (result.Earlier)
            return;
        {
            std::lock_guard<std::mutex> hold(lock_);
            untold_[slot].clear();
            TileSource& tile = tiles_[slot];
            tile.NextStep.clear();
            // The same advice as the command line's: it follows the code of what ended the board.
            if (result.ExitCode != ExitFinished)
                if (const auto step = NextStepOf(OutcomeRowOfWord(result.Outcome), result.Code))
                    tile.NextStep = Text(*step);
            if (result.Logged == false) {
                tile.Reason = lastError_[slot];
                if (!logFault_)
                    logFault_ = lastError_[slot];
            }
            changed_[slot] = true;
        }
        Nudge();
    }

    void Nudge()
    {
        if (!woken_.exchange(true))
            view_.Wake();
    }
    // The window looks now: the next change wakes it again.
    void Looked() { woken_ = false; }

    // The tiles changed since the last call, with their sources.
    std::vector<std::pair<std::size_t, TileSource>> TakeChanged()
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::pair<std::size_t, TileSource>> changed;
        for (std::size_t slot = 0; slot < tiles_.size(); ++slot)
            if (changed_[slot]) {
                changed_[slot] = false;
                changed.emplace_back(slot, tiles_[slot]);
            }
        return changed;
    }

    std::vector<TileSource> Tiles() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return tiles_;
    }

    // At the line's end: the errors that ended a slot between its boards (an image that changed
    // against its lock, a log's lock given up) mark its tile, and the first one comes back.
    std::optional<std::string> TakeUntold()
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::optional<std::string> first;
        for (std::size_t slot = 0; slot < tiles_.size(); ++slot) {
            if (untold_[slot].empty())
                continue;
            tiles_[slot].LastEnd = Stage::Failed;
            tiles_[slot].Reason = std::exchange(untold_[slot], {});
            tiles_[slot].NextStep.clear();
            changed_[slot] = true;
            if (!first)
                first = tiles_[slot].Reason;
        }
        return first;
    }

    std::optional<std::string> TakeLogFault()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return std::exchange(logFault_, std::nullopt);
    }

    // Every tile in this stage, its counts kept (they go on over the next start); a start forgets
    // the last board's end.
    void SetAll(Stage stage)
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (std::size_t slot = 0; slot < tiles_.size(); ++slot) {
            tiles_[slot].State.Now = stage;
            if (stage == Stage::Waiting)
                tiles_[slot].LastEnd = Stage::Waiting;
            changed_[slot] = true;
        }
    }

    RunEvents& Events(std::size_t slot) { return *events_[slot]; }

private:
    class TileEvents : public RunEvents {
    public:
        TileEvents(Board& board, std::size_t slot) : board_(board), slot_(slot) {}
        void Result(const RunResult& result) override { board_.Ended(slot_, result); }

    private:
        Board& board_;
        std::size_t slot_;
    };

    std::vector<TileSource> tiles_;
    std::vector<bool> changed_;
    std::vector<std::string> lastError_;
    std::vector<std::string> untold_; // an error after the slot's last board
    std::optional<std::string> logFault_;
    std::vector<std::unique_ptr<TileEvents>> events_;
    StationWindowView& view_;
    std::atomic<bool> woken_{false};
    mutable std::mutex lock_;
};

namespace {
std::string YieldText(const StationTotals& totals)
{
    if (totals.Boards == 0)
        return Text("app.station.yield-none");
    const uint64_t tenths = (uint64_t{totals.Finished} * 1000 + totals.Boards / 2) / totals.Boards;
    return Text("app.station.yield", {{"whole", tenths / 10}, {"tenth", tenths % 10}});
}

std::string TotalsText(const StationTotals& totals)
{
    return Text("app.station.totals", {{"boards", totals.Boards},
                                       {"finished", totals.Finished},
                                       {"failed", totals.Failed},
                                       {"yield", YieldText(totals)}});
}
} // namespace

StationWindowBehaviour::StationWindowBehaviour(StationWindowView& view, StationDescription description,
                                               StationRunner& runner)
    : view_(view), description_(std::move(description)), runner_(runner),
      board_(std::make_unique<Board>(description_.Ports.size(), view))
{
}

StationWindowBehaviour::~StationWindowBehaviour()
{
    if (running_) {
        stops_ = 2;
        runner_.Finish();
    }
}

void StationWindowBehaviour::FirstShow()
{
    view_.SetCaption(Text("app.station.caption", {{"name", description_.Name}}));
    const std::string imageName = ShownFileName(SystemName(SystemPath(description_.ImageFile).filename()));
    view_.ShowHeader(
        {description_.Name,
         Text("app.station.image", {{"file", imageName}, {"sha256", description_.ImageSha256.substr(0, 12)}}),
         Text("app.station.variant", {{"variant", description_.Variant}}),
         Text("app.station.log", {{"file", ShownFileName(description_.Log)}})});
    Update();
}

void StationWindowBehaviour::StartClicked()
{
    if (running_ || closing_)
        return;
    stops_ = 0;
    logFaultTold_ = false;
    board_->SetAll(Stage::Waiting);
    StationControl control;
    control.Stops = [this] { return stops_.load(); };
    control.Events = [this](std::size_t slot) -> RunEvents& { return board_->Events(slot); };
    running_ = true;
    started_ = true;
    runner_.Start(*board_, std::move(control), [this] {
        ended_ = true;
        board_->Nudge();
    });
    Update();
}

void StationWindowBehaviour::StopClicked()
{
    if (!running_)
        return;
    Stop();
    Update();
}

void StationWindowBehaviour::Stop()
{
    int none = 0;
    stops_.compare_exchange_strong(none, 1);
}

bool StationWindowBehaviour::CloseRequested()
{
    if (!running_)
        return true;
    if (closing_)
        return false;
    if (BoardBeingWritten() && AskYesNo(Text("app.station.close-writing")) != mrYes)
        return false;
    // The line may have ended while the question was open.
    if (!running_)
        return true;
    closing_ = true;
    Stop();
    Update();
    return false;
}

void StationWindowBehaviour::Update()
{
    board_->Looked();
    std::optional<std::string> untold;
    if (ended_.exchange(false)) {
        runner_.Finish();
        running_ = false;
        board_->SetAll(Stage::Stopped);
        untold = board_->TakeUntold();
    }
    for (const auto& [slot, source] : board_->TakeChanged())
        view_.ShowTile(slot, LookOf(description_.Ports[slot], source));
    view_.ShowTotals(TotalsText(Totals()));
    ShowCommands();
    if (closing_ && !running_) {
        view_.CloseWindow();
        return;
    }
    // Last: the box waits for the user while the tiles go on being drawn.
    // Once a run: the other ports' boards refused on their way to the stop tell nothing new.
    if (const auto fault = board_->TakeLogFault(); fault && !logFaultTold_) {
        logFaultTold_ = true;
        Stop();
        ShowCommands();
        ShowError(
            Text("app.station.log-failed", {{"file", ShownFileName(description_.Log)}, {"reason", *fault}}),
            "log-unwritable");
    } else if (untold) {
        ShowError(*untold);
    }
}

void StationWindowBehaviour::ShowCommands()
{
    const bool stopping = stops_ > 0;
    view_.EnableCommands(!running_ && !closing_, running_ && !stopping);
    TextKey status = TextKey("app.station.status-ready");
    if (closing_)
        status = TextKey("app.station.status-closing");
    else if (running_)
        status = stopping ? TextKey("app.station.status-stopping") : TextKey("app.station.status-running");
    else if (started_)
        status = TextKey("app.station.status-stopped");
    view_.ShowStatus(Text(status));
}

bool StationWindowBehaviour::BoardBeingWritten() const
{
    const auto tiles = board_->Tiles();
    return std::ranges::any_of(tiles, [](const TileSource& tile) {
        return tile.State.Now == Stage::Identified || tile.State.Now == Stage::Writing;
    });
}

StationTotals StationWindowBehaviour::Totals() const
{
    StationTotals totals;
    for (const TileSource& tile : board_->Tiles()) {
        totals.Boards += tile.State.Boards;
        totals.Finished += tile.State.Finished;
        totals.Failed += tile.State.Failed;
    }
    return totals;
}
