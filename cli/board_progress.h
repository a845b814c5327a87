#pragma once

#include "cli/run_events.h"
#include "link/progress_window.h"
#include "link/downloads/bootloader_table.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// What the station tells the progress of the board being loaded.
struct BoardContext {
    uint8_t Variant = DefaultBootloader().Address;
    std::size_t ImageSize = 0;
    const DownloadReport* Report = nullptr;
    bool IdentityTold = false;
    // When the bootloader answered: the board's write time counts from here.
    std::optional<std::chrono::steady_clock::time_point> AnsweredAt;
    // Told after each page confirmed.
    std::function<void()> PageDone;
};

// The tool's progress window around the terminal's: tells the events of a board as they happen
// (the wait, the bootloader's answer, the pages) and warns before the pages about the bytes past
// the last whole page that are not written.
class BoardProgress : public ProgressWindow {
public:
    // note: a line of its own for the warning before the pages.
    BoardProgress(std::unique_ptr<ProgressWindow> window, std::function<void(const std::string&)> note,
                  BoardContext& board, RunEvents& events);
    ~BoardProgress() override;

    void SetLabel(const std::string& text) override;
    void ShowGauge(bool visible) override { terminal_->ShowGauge(visible); }
    void SetProgress(int percent) override;
    void ShowCancel(bool visible) override { terminal_->ShowCancel(visible); }
    bool Cancelled() const override { return terminal_->Cancelled(); }
    void DeviceAnswered() override;
    void PlanPages(const PagePlan& plan) override;
    void PagesDone(uint32_t done) override;

private:
    void TellIdentity();
    void NotePage();

    std::unique_ptr<ProgressWindow> terminal_;
    std::function<void(const std::string&)> note_;
    BoardContext& board_;
    RunEvents& events_;
    PagePlan plan_;
    std::chrono::steady_clock::time_point pagesStart_;
    uint32_t notedPages_ = 0;
};

// Whether the report holds what the variant's Identify reply tells.
bool ReportHoldsIdentity(uint8_t variant, const DownloadReport& report);
