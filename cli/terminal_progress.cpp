#include "cli/terminal_progress.h"

#include "cli/page_times.h"

#include <algorithm>
#include <utility>

namespace {
constexpr int BarWidth = 30;
}

const char* const WritingGoesOnMessage =
    "Ctrl+C: запись страниц продолжается, чтобы не оставить устройство записанным не полностью. "
    "Второе Ctrl+C прервёт её.";
const char* const WritingAbandonedMessage =
    "Запись прервана: устройство записано не полностью. Загрузите прошивку снова.";

TerminalProgress::TerminalProgress(std::ostream& out, bool terminal, std::function<int()> interrupts,
                                   std::function<void(bool)> guardPages)
    : out_(out), terminal_(terminal), interrupts_(std::move(interrupts)), guardPages_(std::move(guardPages)),
      relay_(*this, CurrentMessageBackend()), relayScope_(relay_)
{
}

TerminalProgress::~TerminalProgress()
{
    EndLine();
    if (gaugeVisible_)
        guardPages_(false);
}

bool TerminalProgress::Cancelled() const
{
    const int interrupts = interrupts_();
    if (!gaugeVisible_)
        return interrupts > 0;
    if (interrupts != interruptsTold_ && interruptsTold_ < 2) {
        interruptsTold_ = interrupts;
        EndLine();
        out_ << (interrupts >= 2 ? WritingAbandonedMessage : WritingGoesOnMessage) << std::endl;
        shown_ = -1;  // the bar starts again under the note
        Draw();
    }
    return interrupts >= 2;
}

int TerminalProgress::LineEnder::Show(MessageKind kind, const std::string& text)
{
    owner_.EndLine();
    return next_.Show(kind, text);
}

void TerminalProgress::SetLabel(const std::string& text)
{
    if (!text.empty())
        Note(text);
}

void TerminalProgress::Note(const std::string& text)
{
    EndLine();
    out_ << text << std::endl;
    // On a terminal the bar starts again under the text; elsewhere the percentage stands as printed.
    if (terminal_)
        shown_ = -1;
    Draw();
}

void TerminalProgress::ShowGauge(bool visible)
{
    if (visible != gaugeVisible_)
        guardPages_(visible);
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
    out_ << PlanLine(plan) << std::endl;
    Draw(true);
}

void TerminalProgress::PagesDone(uint32_t done)
{
    pagesDone_ = done;
    Draw(true);
    if (done == plan_.Pages) {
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
    if (!gaugeVisible_ || (percent_ == shown_ && !force))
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
