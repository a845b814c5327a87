/*
 * Gives a download the window made by the one stored factory, or a silent one that is never
 * cancelled while that factory is empty.
 */
#include "link/progress_window.h"

#include <utility>

namespace {
class SilentProgressWindow : public ProgressWindow {
public:
    void SetLabel(const std::string&) override {}
    void ShowGauge(bool) override {}
    void SetProgress(int) override {}
    void ShowCancel(bool) override {}
    bool Cancelled() const override { return false; }
};

ProgressWindowFactory& Factory()
{
    // Built on the first call, so a factory set during static initialization elsewhere is kept.
    static ProgressWindowFactory factory;
    return factory;
}
}  // namespace

void SetProgressWindowFactory(ProgressWindowFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<ProgressWindow> CreateProgressWindow()
{
    if (Factory())
        return Factory()();
    return std::make_unique<SilentProgressWindow>();
}
