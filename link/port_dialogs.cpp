#include "link/port_dialogs.h"

#include <cmath>

namespace {
// Without a window system every dialog counts as cancelled.
class CancellingPortDialogs : public PortDialogs {
public:
    std::optional<std::string> AskPassword(const std::string&) override { return std::nullopt; }
    std::optional<std::string> ChoosePortEntry(const std::vector<PortEntry>&, int) override
    {
        return std::nullopt;
    }
    std::optional<double> ChooseBaudRate(uint32_t) override { return std::nullopt; }
};

CancellingPortDialogs cancelling;
PortDialogs* current = nullptr;
} // namespace

void SetPortDialogs(PortDialogs* dialogs) { current = dialogs; }

PortDialogs& CurrentPortDialogs() { return current ? *current : cancelling; }

uint32_t SpinEditRate(double value)
{
    if (!(value >= MinBaudRate))
        return MinBaudRate;
    if (value > MaxBaudRate)
        return MaxBaudRate;
    return static_cast<uint32_t>(std::lround(value));
}
