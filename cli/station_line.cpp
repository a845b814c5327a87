#include "cli/station_line.h"

#include "cli/board_progress.h"
#include "cli/check_command.h"
#include "cli/exit_codes.h"
#include "cli/identify_command.h"
#include "cli/page_times.h"
#include "cli/last_message.h"
#include "cli/port_choice.h"
#include "cli/slot_screen.h"
#include "cli/station.h"
#include "common/clock.h"
#include "common/hex_text.h"
#include "common/text.h"
#include "link/port_title.h"
#include "link/rs_link.h"

#include <atomic>
#include <optional>
#include <chrono>
#include <thread>

namespace {
constexpr uint32_t IdlePollMs = 50;

// A slot's messages: on the screen with its port, information left out with --quiet. Nothing is
// asked of the user while several boards are written.
class SlotMessages : public MessageBackend {
public:
    SlotMessages(SlotView& screen, std::size_t slot, bool quiet) : screen_(screen), slot_(slot), quiet_(quiet) {}
    int Show(MessageKind kind, const std::string& text) override
    {
        if (kind == MessageKind::Confirmation)
            return mrNo;
        if (!(quiet_ && kind == MessageKind::Information))
            screen_.Line(slot_, MessageLinePrefix(kind) + ": " + text);
        return 0;
    }

private:
    SlotView& screen_;
    std::size_t slot_;
    bool quiet_;
};

// A slot's progress: its line on the screen. Ctrl+C cancels while the bootloader is awaited; once
// it has answered the board is finished unless a second Ctrl+C abandons it.
class SlotProgress : public ProgressWindow {
public:
    SlotProgress(SlotView& screen, std::size_t slot, const StationControl& control)
        : screen_(screen), slot_(slot), control_(control)
    {
    }
    ~SlotProgress() override
    {
        if (guarded_)
            control_.GuardWrites(false);
    }
    void SetLabel(const std::string& text) override
    {
        // On a terminal the slot's line tells the stage.
        if (control_.PlainLines && !text.empty())
            screen_.Line(slot_, text);
    }
    void ShowGauge(bool) override {}
    void SetProgress(int) override {}
    void ShowCancel(bool) override {}
    bool Cancelled() const override { return guarded_ ? control_.Stops() >= 2 : control_.Stops() > 0; }
    void DeviceAnswered() override
    {
        if (!guarded_)
            control_.GuardWrites(true);
        guarded_ = true;
    }
    // The count and the line time before the pages, and what they took after the last, as one
    // port tells them.
    void PlanPages(const PagePlan& plan) override
    {
        plan_ = plan;
        pagesStart_ = std::chrono::steady_clock::now();
        if (!control_.Quiet)
            screen_.Line(slot_, PlanLine(plan));
        PagesDone(0);
    }
    void PagesDone(uint32_t done) override
    {
        SlotState state = screen_.State(slot_);
        state.Now = SlotState::Stage::Writing;
        state.Page = done;
        state.Pages = plan_.Pages;
        screen_.Show(slot_, state);
        if (done > 0 && done == plan_.Pages && !control_.Quiet) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - pagesStart_).count();
            screen_.Line(slot_, SummaryLine(plan_, done, seconds));
        }
    }

private:
    SlotView& screen_;
    std::size_t slot_;
    const StationControl& control_;
    bool guarded_ = false;
    PagePlan plan_;
    std::chrono::steady_clock::time_point pagesStart_;
};

std::string DeviceText(const DownloadReport& report)
{
    if (report.DeviceType && report.DeviceVersion)
        return Text("cli.slot.device-type-version",
                    {{"type", *report.DeviceType}, {"version", VersionText(*report.DeviceVersion)}});
    if (report.DeviceType)
        return Text("cli.slot.device-type", {{"type", *report.DeviceType}});
    return Text("cli.slot.device");
}

// A slot's events: to the script's stream, and as the slot's state on the screen.
class SlotEvents : public RunEvents {
public:
    SlotEvents(SlotView& screen, std::size_t slot, RunEvents& next) : screen_(screen), slot_(slot), next_(next) {}
    void Waiting() override
    {
        Set(SlotState::Stage::Waiting);
        next_.Waiting();
    }
    void Identified(uint8_t variant, const DownloadReport& report) override
    {
        Set(SlotState::Stage::Identified, DeviceText(report));
        next_.Identified(variant, report);
    }
    void Warning(const std::string& message, std::optional<std::size_t> bytes) override { next_.Warning(message, bytes); }
    void Page(uint32_t index, uint32_t pages, double bytesPerSecond) override
    {
        next_.Page(index, pages, bytesPerSecond);
    }
    void Result(const RunResult& result) override
    {
        SlotState state = screen_.State(slot_);
        const bool finished = result.ExitCode == ExitFinished;
        if (!result.Earlier) {
            ++state.Boards;
            ++(finished ? state.Finished : state.Failed);
        }
        state.Now = finished ? SlotState::Stage::Finished : SlotState::Stage::Failed;
        state.Detail = result.Code;
        state.Message = finished ? std::string() : result.Message;
        screen_.Show(slot_, state);
        next_.Result(result);
    }
    void Tally(const RunTally& tally) override { next_.Tally(tally); }
    void AdapterGone() override { Set(SlotState::Stage::AdapterGone); }
    void AwaitingRemoval() override { Set(SlotState::Stage::Leaving); }

private:
    void Set(SlotState::Stage stage, std::string detail = {})
    {
        SlotState state = screen_.State(slot_);
        state.Now = stage;
        state.Detail = std::move(detail);
        screen_.Show(slot_, state);
    }

    SlotView& screen_;
    std::size_t slot_;
    RunEvents& next_;
};

}  // namespace

// Everything one slot has of its own.
struct StationLine::Slot {
    Slot(SlotView& screen, std::size_t index, const PortRef& port, RunEvents& scriptEvents, bool quiet)
        : Index(index), Port(port), Lines(screen, index), Out(&Lines), Messages(screen, index, quiet),
          Events(screen, index, scriptEvents)
    {
    }
    std::size_t Index;
    PortRef Port;
    TZr_RS* Link = nullptr;
    SlotLines Lines;
    std::ostream Out;
    SlotMessages Messages;
    SteadyClock Time;
    SlotEvents Events;
    BoardContext Board;
    RunTally Tally;
    int Code = ExitFinished;
};

namespace {
void AddUp(RunTally& total, const RunTally& tally)
{
    total.Boards += tally.Boards;
    total.Finished += tally.Finished;
    total.Failed += tally.Failed;
    total.Mismatched += tally.Mismatched;
    total.Other += tally.Other;
}

void RunSlot(StationLine::Slot& slot, const CliOptions& options, const FirmwareImage* image, AppendFile* log,
             const StationControl& control)
{
    TZr_RS& link = *slot.Link;
    LastMessage last(slot.Messages);
    std::optional<RelayedMessages> relay(std::in_place, link.Session, last);
    if (!PortUsable(link, slot.Port)) {
        slot.Code = ExitFailed;
        RunResult result;
        result.Outcome = "failed";
        result.Code = link.Session.LastErrorCode() ? link.Session.LastErrorCode() : result.Outcome;
        result.ExitCode = ExitFailed;
        result.Message = last.Text;
        result.Port = PortLabel(slot.Port);
        slot.Events.Result(result);
        return;
    }
    relay.reset();
    UsePort(link, slot.Port, options);
    if (!options.Quiet)
        slot.Out << Text("cli.port.device", {{"port", PortTitle(slot.Port)}}) << std::endl;
    if (options.Identify) {
        slot.Code = RunIdentify(link, options, slot.Board, slot.Events, slot.Out);
        return;
    }
    if (options.Check) {
        slot.Code = RunCheck(link, options, *image, slot.Board, slot.Events, slot.Out);
        return;
    }
    Station station(link, options, slot.Port, *image, log, slot.Board, slot.Events, slot.Out, control.Stops);
    station.ColourEndLines(control.Colour);
    slot.Code = options.Repeat ? station.RunLine() : station.RunOnce();
    slot.Tally = station.Tally();
}

int RunStatus(const std::vector<std::unique_ptr<StationLine::Slot>>& slots)
{
    bool failed = false, unanswered = false;
    for (const auto& slot : slots) {
        if (slot->Code == ExitCancelled)
            return ExitCancelled;
        failed = failed || (slot->Code != ExitFinished && slot->Code != ExitNoAnswer);
        unanswered = unanswered || slot->Code == ExitNoAnswer;
    }
    return failed ? ExitFailed : unanswered ? ExitNoAnswer : ExitFinished;
}
}  // namespace

StationLine::StationLine(const CliOptions& options, std::vector<PortRef> ports, const FirmwareImage* image,
                         AppendFile* log, SlotView& view, StationControl control)
    : options_(options), image_(image), log_(log), control_(std::move(control))
{
    for (std::size_t i = 0; i < ports.size(); ++i) {
        slots_.push_back(std::make_unique<Slot>(view, i, ports[i], control_.Events(i), control_.Quiet));
        Slot& slot = *slots_.back();
        // Made here, not on the slot's thread: the application object owns every link.
        slot.Link = new TZr_RS(nullptr, nullptr);
        LinkSession& session = slot.Link->Session;
        session.Messages = &slot.Messages;
        session.Time = &slot.Time;
        session.Pump = [] {};
        session.Speaks = CurrentLanguage();
        session.Progress = [&view, &slot, this] {
            return std::make_unique<BoardProgress>(
                std::make_unique<SlotProgress>(view, slot.Index, control_),
                [&slot](const std::string& text) { slot.Out << text << std::endl; }, slot.Board, slot.Events);
        };
    }
}

StationLine::~StationLine()
{
    for (auto& slot : slots_)
        delete slot->Link;
}

int StationLine::Run(const std::function<void()>& idle)
{
    std::vector<std::thread> threads;
    std::atomic<std::size_t> running{slots_.size()};
    for (auto& slot : slots_)
        threads.emplace_back([&, s = slot.get()] {
            RunSlot(*s, options_, image_, log_, control_);
            --running;
        });
    while (running > 0) {
        if (idle)
            idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(IdlePollMs));
    }
    for (std::thread& thread : threads)
        thread.join();
    return RunStatus(slots_);
}

RunTally StationLine::Total() const
{
    RunTally total;
    for (const auto& slot : slots_)
        AddUp(total, slot->Tally);
    return total;
}
