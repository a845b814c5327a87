#include "cli/terminal_progress.h"

#include "cli/page_times.h"
#include "common/text.h"

#include <algorithm>
#include <utility>

namespace {
constexpr int BarWidth = 30;

constexpr TextKey WritingGoesOnMessage = TextKey("cli.progress.writing-goes-on");
constexpr TextKey DownloadGoesOnMessage = TextKey("cli.progress.download-goes-on");
}  // namespace


TerminalProgress::TerminalProgress(std::ostream& out, bool terminal, std::function<int()> interrupts,
                                   std::function<void(bool)> guardPages, bool quiet)
    : out_(out), terminal_(terminal), quiet_(quiet), interrupts_(std::move(interrupts)), guardPages_(std::move(guardPages)),
      relay_(*this, CurrentMessageBackend()), relayScope_(relay_)
{
}

TerminalProgress::~TerminalProgress()
{
    EndLine();
    if (guarded_)
        guardPages_(false);
}

bool TerminalProgress::Cancelled() const
{
    const int interrupts = interrupts_();
    if (!guarded_)
        return interrupts > 0;
    TellInterrupts();
    return interrupts >= 2;
}

void TerminalProgress::TellInterrupts() const
{
    const int interrupts = interrupts_();
    if (!guarded_ || interrupts == interruptsTold_ || interruptsTold_ >= 2)
        return;
    interruptsTold_ = interrupts;
    EndLine();
    const TextKey goesOn = gaugeVisible_ ? WritingGoesOnMessage : DownloadGoesOnMessage;
    out_ << Text(interrupts >= 2 ? WritingAbandonedMessage : goesOn) << std::endl;
    shown_ = -1;  // the bar starts again under the note
    Draw();
}

void TerminalProgress::Guard()
{
    if (!guarded_)
        guardPages_(true);
    guarded_ = true;
}

void TerminalProgress::DeviceAnswered() { Guard(); }

int TerminalProgress::LineEnder::Show(MessageKind kind, const std::string& text)
{
    owner_.EndLine();
    return next_.Show(kind, text);
}

void TerminalProgress::SetLabel(const std::string& text)
{
    TellInterrupts();
    if (!text.empty())
        Note(text);
}

void TerminalProgress::Note(const std::string& text)
{
    if (quiet_)
        return;
    EndLine();
    out_ << text << std::endl;
    // On a terminal the bar starts again under the text; elsewhere the percentage stands as printed.
    if (terminal_)
        shown_ = -1;
    Draw();
}

void TerminalProgress::ShowGauge(bool visible)
{
    if (visible)
        Guard();
    gaugeVisible_ = visible;
    if (!visible)
        EndLine();
    Draw();
}

void TerminalProgress::SetProgress(int percent)
{
    percent_ = std::clamp(percent, 0, 100);
    Draw();
}

void TerminalProgress::PlanPages(const PagePlan& plan)
{
    EndLine();
    plan_ = plan;
    pagesDone_ = 0;
    pagesStart_ = std::chrono::steady_clock::now();
    if (quiet_)
        return;
    out_ << PlanLine(plan) << std::endl;
    Draw(true);
}

void TerminalProgress::PagesDone(uint32_t done)
{
    pagesDone_ = done;
    Draw(true);
    if (done == plan_.Pages && !quiet_) {
        EndLine();
        out_ << SummaryLine(plan_, done, Elapsed()) << std::endl;
    }
}

double TerminalProgress::Elapsed() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - pagesStart_).count();
}

void TerminalProgress::Draw(bool force) const
{
    if (quiet_ || !gaugeVisible_ || (percent_ == shown_ && !force))
        return;
    const bool changed = percent_ != shown_;
    shown_ = percent_;
    if (!terminal_) {
        if (changed)
            out_ << percent_ << "%" << std::endl;
        return;
    }
    const int filled = percent_ * BarWidth / 100;
    out_ << "\r[" << std::string(static_cast<size_t>(filled), '#')
         << std::string(static_cast<size_t>(BarWidth - filled), '.') << "] " << percent_ << "%";
    if (plan_.Pages != 0)
        out_ << "  " << BarPagesText(plan_, pagesDone_, Elapsed()) << "\x1b[K";
    out_ << std::flush;
    lineOpen_ = true;
}

void TerminalProgress::EndLine() const
{
    if (!lineOpen_)
        return;
    out_ << std::endl;
    lineOpen_ = false;
}
