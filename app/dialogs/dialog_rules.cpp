#include "app/dialogs/dialog_rules.h"

#include "platform/port_names.h"

#include "common/messages.h"
#include "common/text.h"
#include "link/port_dialogs.h"

#include <charconv>

std::optional<uint32_t> BaudRateOfText(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    const size_t last = text.find_last_not_of(' ');
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // std::from_chars takes a minus sign but no plus, so "+9600" has to lose its sign first.
    if (*begin == '+')
        ++begin;
    long long typed = 0;
    const auto [at, error] = std::from_chars(begin, end, typed);
    // More digits than fit are still a number above the upper limit.
    if (error == std::errc::result_out_of_range)
        return MaxBaudRate;
    // Parsing stops at the first non-digit, so "96 00" leaves at short of end and is refused.
    if (error != std::errc() || at != end)
        return std::nullopt;
    return SpinEditRate(static_cast<double>(typed));
}

std::string HelpUnavailableText(int helpContext)
{
    return Text("app.dialog.help-unavailable", {{"topic", helpContext}});
}

void ShowHelpTopic(int helpContext) { ShowInfo(HelpUnavailableText(helpContext)); }

std::string PortPathShown(const PortDialogs::PortEntry& entry)
{
    const std::string shown = ShownPortPath(entry.DevicePath);
    return shown == entry.Text ? std::string() : shown;
}
