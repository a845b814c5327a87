#include "common/messages.h"
#include "common/save_flags.h"
#include "link/access_gate.h"
#include "link/port_dialogs.h"
#include "link/port_listing.h"
#include "link/rs_base.h"

#include <charconv>

namespace {
// "COM12" -> 12; nothing for an empty or foreign entry, so the port number stays as it was.
std::optional<int32_t> PortNumberOf(const std::string& entry)
{
    if (entry.size() <= 3 || entry.compare(0, 3, "COM") != 0)
        return std::nullopt;
    int32_t n = 0;
    const char* end = entry.data() + entry.size();
    const auto [at, error] = std::from_chars(entry.data() + 3, end, n);
    if (error != std::errc() || at != end || n < 1 || n > MaxPortNumber)
        return std::nullopt;
    return n;
}
} // namespace

void TZr_RS_Base::ChoosePort(PortDialogs& dialogs)
{
    if (!CheckAccess(dialogs))
        return;
    if (PortHandle != InvalidHandle)
        ClosePort();
    if (!ScanPorts()) {
        ShowError(NoFreePortText(*this));
        return;
    }

    std::vector<PortDialogs::PortEntry> entries;
    int selected = -1;
    for (int n = 1; n <= MaxPortNumber; ++n) {
        if (!PortAvailable[n])
            continue;
        if (n == PortNumber)
            selected = static_cast<int>(entries.size());
        const std::string path = PortDevicePath(n);
        entries.push_back({"COM" + std::to_string(n), path, PortDescriptionText(DescribePort(path))});
    }

    if (const auto entry = dialogs.ChoosePortEntry(entries, selected)) {
        if (const auto n = PortNumberOf(*entry)) {
            PortNumber = *n;
            settingsPort_ = *n;
        }
        SaveFlags[0] = 0;
    }
    // Cancelled or not, the port is reopened: the lowest available one stands in for a vanished port.
    SetActive(false);
    OpenPort(PortNumber);
}

void TZr_RS_Base::ChooseBaudRate(PortDialogs& dialogs)
{
    if (!CheckAccess(dialogs))
        return;
    const auto value = dialogs.ChooseBaudRate(BaudRate);
    if (!value)
        return;
    const uint32_t oldRate = BaudRate;
    const uint32_t requested = SpinEditRate(*value);
    SetBaudRate(requested);
    // An open port reports the rate it really runs at: a refused rate shows up here.
    if (BaudRate != requested) {
        SetBaudRate(oldRate);
        ShowError(Text(RateRefusedMessage), "rate-refused");
    }
    SaveFlags[0] = 0;
}
