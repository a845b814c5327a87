#pragma once

#include "common/messages.h"
#include "link/progress_window.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

// The progress window of the command-line tool: stage texts as lines, and the percentage as a bar
// redrawn in place on a terminal or as plain lines elsewhere. While it is up, message boxes go
// through it so that they start on a line of their own.
class TerminalProgress : public ProgressWindow {
public:
    TerminalProgress(std::ostream& out, bool terminal, std::function<bool()> cancelled);
    ~TerminalProgress() override;

    void SetLabel(const std::string& text) override;
    void ShowGauge(bool visible) override;
    void SetProgress(int percent) override;
    void ShowCancel(bool) override {}
    bool Cancelled() const override { return cancelled_(); }
    // The page count and the time at the line rate before the pages; pages done, speed and time
    // left on the bar; a summary line after the last page.
    void PlanPages(const PagePlan& plan) override;
    void PagesDone(uint32_t done) override;

private:
    class LineEnder : public MessageBackend {
    public:
        LineEnder(TerminalProgress& owner, MessageBackend& next) : owner_(owner), next_(next) {}
        int Show(MessageKind kind, const std::string& text) override;

    private:
        TerminalProgress& owner_;
        MessageBackend& next_;
    };

    void Draw(bool force = false);
    double Elapsed() const;
    void EndLine();

    std::ostream& out_;
    bool terminal_;
    std::function<bool()> cancelled_;
    bool gaugeVisible_ = false;
    int percent_ = 0;
    int shown_ = -1;  // the percentage last drawn
    bool lineOpen_ = false;
    PagePlan plan_;
    uint32_t pagesDone_ = 0;
    std::chrono::steady_clock::time_point pagesStart_;
    LineEnder relay_;
    ScopedMessageBackend relayScope_;
};
