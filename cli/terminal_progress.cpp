/*
 * Turns download progress into a bar or plain percentage lines on a stream, and answers Ctrl+C
 * presses by their count. The setters take lock_, change the state and go through Draw, where
 * shown_ holds back repeats and lineOpen_ remembers a bar line that has no newline yet. Guard
 * starts a watcher thread that polls the presses under the same lock, so a notice appears even
 * while the download is waiting. The destructor stops that thread before it ends the line and
 * lifts the guard.
 */
#include "cli/terminal_progress.h"

#include "cli/page_times.h"
#include "cli/text_columns.h"
#include "common/clock.h"
#include "common/text.h"

#include <algorithm>
#include <utility>

namespace {
constexpr int BarWidth = 30;
constexpr int NarrowestBar = 10;    // below this the bar goes and the numbers stay
constexpr int UnknownColumns = 80;  // a terminal that does not tell its width

constexpr TextKey WritingGoesOnMessage = TextKey("cli.progress.writing-goes-on");
constexpr TextKey DownloadGoesOnMessage = TextKey("cli.progress.download-goes-on");
}  // namespace


// relay_ must take the backend in force before relayScope_ installs relay_ itself; the member
// order in the class ensures this. The other way round, relay_ would pass messages to itself
// without end.
TerminalProgress::TerminalProgress(std::ostream& out, bool terminal, std::function<int()> interrupts,
                                   std::function<void(bool)> guardPages, bool quiet, std::function<int()> columns)
    : out_(out), terminal_(terminal), quiet_(quiet), interrupts_(std::move(interrupts)), guardPages_(std::move(guardPages)),
      columns_(std::move(columns)), relay_(*this, CurrentMessageBackend()), relayScope_(relay_)
{
}

namespace {
constexpr auto WatchEvery = std::chrono::milliseconds(20);
}  // namespace

TerminalProgress::~TerminalProgress()
{
    {
        // Set under watchLock_, so the watcher cannot test ending_, miss the notification and
        // sleep out another period.
        const std::lock_guard<std::mutex> hold(watchLock_);
        ending_ = true;
    }
    watchEnds_.notify_all();
    // Joined before lock_ is taken: the watcher may be waiting for lock_ to finish its turn, and
    // holding it here would deadlock. Without Guard there is no thread to join.
    if (watcher_.joinable())
        watcher_.join();
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    EndLine();
    if (guarded_)
        guardPages_(false);
}

void TerminalProgress::Watch()
{
    std::unique_lock<std::mutex> wait(watchLock_);
    while (!watchEnds_.wait_for(wait, WatchEvery, [this] { return ending_; })) {
        // The two locks are never held together, so the destructor can set ending_ even while this
        // thread waits for lock_.
        wait.unlock();
        {
            const std::lock_guard<std::recursive_mutex> hold(lock_);
            TellInterrupts();
        }
        wait.lock();
    }
}

// One press cancels before the guard, two after it. A second press landing after the count is read
// is told now but cancels on the next call.
bool TerminalProgress::Cancelled() const
{
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    const int interrupts = interrupts_();
    if (!guarded_)
        return interrupts > 0;
    TellInterrupts();
    return interrupts >= 2;
}

void TerminalProgress::TellInterrupts() const
{
    const int interrupts = interrupts_();
    // With 0 told and a count of 2, both notes are printed; with 1 told, only the second. Once 2
    // are told, further presses say nothing.
    if (!guarded_ || interrupts == interruptsTold_ || interruptsTold_ >= 2)
        return;
    ClearBar();
    const TextKey goesOn = gaugeVisible_ ? WritingGoesOnMessage : DownloadGoesOnMessage;
    // Two quick presses: the first is still answered before the second takes effect.
    if (interruptsTold_ == 0)
        out_ << Text(goesOn) << std::endl;
    if (interrupts >= 2)
        out_ << Text(WritingAbandonedMessage) << std::endl;
    interruptsTold_ = interrupts;
    shown_ = -1;  // the bar starts again under the note
    Draw();
}

// The caller holds lock_. The guard is raised once and lasts until the destructor, since hiding
// the gauge does not lift it; assigning a second thread over a running one would terminate the
// program.
void TerminalProgress::Guard()
{
    if (guarded_)
        return;
    guardPages_(true);
    guarded_ = true;
    watcher_ = std::thread([this] { Watch(); });
}

void TerminalProgress::DeviceAnswered()
{
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    Guard();
}

int TerminalProgress::LineEnder::Show(MessageKind kind, const std::string& text)
{
    // Held until the backend returns, so neither the bar nor a notice breaks into a question
    // awaiting its answer.
    const std::lock_guard<std::recursive_mutex> hold(owner_.lock_);
    owner_.EndLine();
    return next_.Show(kind, text);
}

void TerminalProgress::SetLabel(const std::string& text)
{
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    TellInterrupts();
    if (!text.empty())
        Note(text);
}

void TerminalProgress::Note(const std::string& text)
{
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (quiet_)
        return;
    ClearBar();
    out_ << text << std::endl;
    // On a terminal the bar starts again under the text; elsewhere the percentage stands as printed.
    if (terminal_)
        shown_ = -1;
    Draw();
}

void TerminalProgress::ShowGauge(bool visible)
{
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (visible)
        Guard();
    gaugeVisible_ = visible;
    if (!visible) {
        EndLine();
        // With no plan, Percent goes back to the value given to SetProgress.
        plan_ = {};
    }
    Draw();
}

void TerminalProgress::SetProgress(int percent)
{
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    percent_ = std::clamp(percent, 0, 100);
    Draw();
}

void TerminalProgress::PlanPages(const PagePlan& plan)
{
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    ClearBar();
    plan_ = plan;
    pagesDone_ = 0;
    pagesStartMs_ = TickMs();
    pace_.Start(pagesStartMs_);
    if (quiet_)
        return;
    out_ << PlanLine(plan) << std::endl;
    if (terminal_)
        shown_ = -1;
    Draw(true);
}

void TerminalProgress::PagesDone(uint32_t done)
{
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    pagesDone_ = done;
    pace_.PageDone(TickMs());
    // Forced because the count and speed move while the percentage may not: pages 1 and 2 of 300
    // are both 0%. Off a terminal, Draw still prints only changed percentages.
    Draw(true);
    if (done == plan_.Pages && !quiet_) {
        EndLine();
        out_ << SummaryLine(plan_, done, Elapsed()) << std::endl;
    }
}

double TerminalProgress::Elapsed() const { return TicksSince(pagesStartMs_, TickMs()) / 1000.0; }

// Once the pages are planned the percentage is theirs, so that it never runs ahead of the count.
int TerminalProgress::Percent() const
{
    if (plan_.Pages == 0)
        return percent_;
    // Widened before multiplying, as a large count times 100 could overflow 32 bits. Division
    // rounds down, so 299 of 300 gives 99 and 100 means every page.
    return static_cast<int>(std::min<uint64_t>(uint64_t{pagesDone_} * 100 / plan_.Pages, 100));
}

std::string TerminalProgress::BarLine() const
{
    const int percent = Percent();
    std::string numbers = std::to_string(percent) + "%";
    if (plan_.Pages != 0) {
        const uint32_t left = plan_.Pages > pagesDone_ ? plan_.Pages - pagesDone_ : 0;
        numbers += "  " + BarPagesText(plan_, pagesDone_, pace_.BytesPerSecond(plan_.PageSize), pace_.SecondsLeft(left));
    }
    const int columns = columns_ ? columns_() : 0;
    // The last column is left free: a line that fills it wraps on some terminals.
    const int room = (columns > 0 ? columns : UnknownColumns) - 1;
    // The 3 are two brackets and a space. At 80 columns with 20 of numbers, 79 - 20 - 3 = 56 is
    // capped to 30; at 40 columns with 27 of numbers, 9 is left and the bar goes.
    const int bar = std::min(BarWidth, room - TextColumns(numbers) - 3);
    if (bar < NarrowestBar)
        return FitToColumns(numbers, room);
    const int filled = percent * bar / 100;
    return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(bar - filled), '.') +
           "] " + numbers;
}

void TerminalProgress::Draw(bool force) const
{
    const int percent = Percent();
    if (quiet_ || !gaugeVisible_ || (percent == shown_ && !force))
        return;
    const bool changed = percent != shown_;
    shown_ = percent;
    if (!terminal_) {
        if (changed)
            out_ << percent << "%" << std::endl;
        return;
    }
    // The erase after the text removes what a longer previous bar left to its right.
    out_ << "\r" << BarLine() << "\x1b[K" << std::flush;
    lineOpen_ = true;
}

void TerminalProgress::ClearBar() const
{
    // lineOpen_ is set only on a terminal, so this escape sequence never reaches a file or pipe.
    if (!lineOpen_)
        return;
    out_ << "\r\x1b[K";
    lineOpen_ = false;
}

void TerminalProgress::EndLine() const
{
    if (!lineOpen_)
        return;
    out_ << std::endl;
    lineOpen_ = false;
}
