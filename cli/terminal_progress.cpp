#include "cli/terminal_progress.h"

#include <algorithm>
#include <utility>

namespace {
constexpr int BarWidth = 30;
}

TerminalProgress::TerminalProgress(std::ostream& out, bool terminal, std::function<bool()> cancelled)
    : out_(out), terminal_(terminal), cancelled_(std::move(cancelled)),
      relay_(*this, CurrentMessageBackend()), relayScope_(relay_)
{
}

TerminalProgress::~TerminalProgress() { EndLine(); }

int TerminalProgress::LineEnder::Show(MessageKind kind, const std::string& text)
{
    owner_.EndLine();
    return next_.Show(kind, text);
}

void TerminalProgress::SetLabel(const std::string& text)
{
    if (text.empty())
        return;
    EndLine();
    out_ << text << std::endl;
    shown_ = -1;  // the bar, if any, starts again under the new text
    Draw();
}

void TerminalProgress::ShowGauge(bool visible)
{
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

void TerminalProgress::Draw()
{
    if (!gaugeVisible_ || percent_ == shown_)
        return;
    shown_ = percent_;
    if (!terminal_) {
        out_ << percent_ << "%" << std::endl;
        return;
    }
    const int filled = percent_ * BarWidth / 100;
    out_ << "\r[" << std::string(static_cast<size_t>(filled), '#')
         << std::string(static_cast<size_t>(BarWidth - filled), '.') << "] " << percent_ << "%" << std::flush;
    lineOpen_ = true;
}

void TerminalProgress::EndLine()
{
    if (!lineOpen_)
        return;
    out_ << std::endl;
    lineOpen_ = false;
}
