#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The pages a download is about to write.
struct PagePlan {
    uint32_t Pages = 0;
    uint32_t PageSize = 0;
    uint32_t BaudRate = 0;
    double LineSeconds = 0;  // what they take at the line rate
};

// What a download shows while it runs: a stage text, a percentage bar and a Cancel button.
// The Qt progress form, the terminal progress of the command-line tool and the fakes of the
// tests implement it. Creating one shows it; destroying it takes it off the screen.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void SetLabel(const std::string& text) = 0;
    virtual void ShowGauge(bool visible) = 0;
    virtual void SetProgress(int percent) = 0;  // clamped to 0..100
    virtual void ShowCancel(bool visible) = 0;
    virtual bool Cancelled() const = 0;
    // The bootloader has answered: from here on a stop may leave the device erased or half-written.
    virtual void DeviceAnswered() {}
    // Counts and times, for the windows that show them.
    virtual void PlanPages(const PagePlan&) {}
    virtual void PagesDone(uint32_t) {}
};

using ProgressWindowFactory = std::function<std::unique_ptr<ProgressWindow>()>;

// Empty restores the default: a window that shows nothing and is never cancelled.
void SetProgressWindowFactory(ProgressWindowFactory factory);
std::unique_ptr<ProgressWindow> CreateProgressWindow();
