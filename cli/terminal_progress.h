#pragma once

#include "cli/console.h"
#include "cli/page_pace.h"
#include "common/messages.h"
#include "common/text.h"
#include "link/progress_window.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

// Said when a second Ctrl+C stops the pages: the device is left partly written.
constexpr TextKey WritingAbandonedMessage = TextKey("cli.progress.writing-abandoned");

// The progress window of the command-line tool: stage texts as lines, and the percentage as a bar
// redrawn in place on a terminal or as plain lines elsewhere. While it is up, message boxes go
// through it so that they start on a line of their own. On a terminal the bar stays the last line:
// a text told meanwhile takes the bar's place and the bar is drawn again beneath it; the bar fits
// the terminal's width at every draw (columns tells it, 0 when unknown). During the pages the
// percentage is that of the pages written, and speed and time left are those of the last pages.
//
// Ctrl+C (counted by interrupts) cancels while the bootloader is awaited. Once it has answered, a
// device stopped is left erased or half-written: the first Ctrl+C only says so, at once, whatever
// the line is doing (a watcher asks every few ms), and the download goes on; the second abandons
// it. guardPages tells the console which rule is in force.
class TerminalProgress : public ProgressWindow {
public:
    // quiet: no stages, plan, bar or summary; the Ctrl+C answers stay.
    TerminalProgress(std::ostream& out, bool terminal, std::function<int()> interrupts,
                     std::function<void(bool)> guardPages, bool quiet = false,
                     std::function<int()> columns = TerminalColumns);
    ~TerminalProgress() override;

    void SetLabel(const std::string& text) override;
    void ShowGauge(bool visible) override;
    void SetProgress(int percent) override;
    void ShowCancel(bool) override {}
    bool Cancelled() const override;
    void DeviceAnswered() override;
    // The page count and the time at the line rate before the pages; pages done, speed and time
    // left on the bar; a summary line after the last page.
    void PlanPages(const PagePlan& plan) override;
    void PagesDone(uint32_t done) override;
    // A line of its own, the bar drawn again beneath it.
    void Note(const std::string& text);

private:
    class LineEnder : public MessageBackend {
    public:
        LineEnder(TerminalProgress& owner, MessageBackend& next) : owner_(owner), next_(next) {}
        int Show(MessageKind kind, const std::string& text) override;

    private:
        TerminalProgress& owner_;
        MessageBackend& next_;
    };

    void Guard();
    // Tells the presses while the download thread waits on the line.
    void Watch();
    // Answers Ctrl+C presses not yet answered while the guard holds.
    void TellInterrupts() const;
    void Draw(bool force = false) const;
    int Percent() const;
    std::string BarLine() const;
    double Elapsed() const;
    // The bar's line ends where it stands: before a message, and at the end.
    void EndLine() const;
    // A text takes the bar's place on a terminal; the bar is drawn again beneath it.
    void ClearBar() const;

    std::ostream& out_;
    bool terminal_;
    bool quiet_;
    std::function<int()> interrupts_;
    std::function<void(bool)> guardPages_;
    std::function<int()> columns_;
    bool gaugeVisible_ = false;
    bool guarded_ = false;
    mutable int interruptsTold_ = 0;  // Ctrl+C presses during the pages already answered
    int percent_ = 0;
    mutable int shown_ = -1;  // the percentage last drawn
    mutable bool lineOpen_ = false;
    PagePlan plan_;
    uint32_t pagesDone_ = 0;
    uint32_t pagesStartMs_ = 0;
    PagePace pace_;
    LineEnder relay_;
    ScopedMessageBackend relayScope_;
    // Held by every write: the watcher's notices and the download's lines never interleave.
    mutable std::recursive_mutex lock_;
    std::mutex watchLock_;
    std::condition_variable watchEnds_;
    bool ending_ = false;
    std::thread watcher_;
};
