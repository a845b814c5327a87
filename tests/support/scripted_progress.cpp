/*
 * Makes progress windows that write into one shared ScriptedProgress. Its constructor installs a
 * factory capturing this and its destructor puts an empty one back, so no window may outlive the
 * script object.
 */
#include "tests/support/scripted_progress.h"

#include <algorithm>
#include <memory>

namespace {
class ScriptedProgressWindow : public ProgressWindow {
public:
    explicit ScriptedProgressWindow(ScriptedProgress& script) : script_(script) { ++script_.Created; }
    ~ScriptedProgressWindow() override { ++script_.Destroyed; }

    void SetLabel(const std::string& text) override
    {
        script_.Labels.push_back(text);
        if (script_.OnLabel)
            script_.OnLabel(text);
    }
    void ShowGauge(bool visible) override { script_.GaugeVisible = visible; }
    void SetProgress(int percent) override
    {
        // The log is clamped but the callback is not: 120 is recorded as 100, yet OnProgress gets
        // 120.
        script_.Progress.push_back(std::clamp(percent, 0, 100));
        if (script_.OnProgress)
            script_.OnProgress(percent);
    }
    void ShowCancel(bool visible) override { script_.CancelVisible = visible; }
    bool Cancelled() const override
    {
        // Counted before the comparison, so 1 cancels the first read. The count spans windows, so
        // a later one starts cancelled.
        ++script_.CancelPolls;
        return script_.CancelAtPoll > 0 && script_.CancelPolls >= script_.CancelAtPoll;
    }

private:
    ScriptedProgress& script_;
};
}  // namespace

ScriptedProgress::ScriptedProgress()
{
    SetProgressWindowFactory([this] { return std::make_unique<ScriptedProgressWindow>(*this); });
}

ScriptedProgress::~ScriptedProgress() { SetProgressWindowFactory({}); }
