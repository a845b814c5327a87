#pragma once

#include "link/port_dialogs.h"

#include <cstdint>
#include <optional>
#include <string>

// What the dialogs accept, whatever toolkit draws them.

// The text of the baud-rate spin edit as a rate: a whole number (blanks around it allowed) is
// brought to the nearer limit; anything else is no rate, and the edit keeps its last value.
std::optional<uint32_t> BaudRateOfText(const std::string& text);

// The Help buttons: no help content ships with the program, so the button says so, naming the
// topic asked for.
std::string HelpUnavailableText(int helpContext);
void ShowHelpTopic(int helpContext);

// The path shown beneath the port-number dialog's prompt for an entry: as the system's users know
// it, and nothing where that is the entry's own name (COM3 on Windows).
std::string PortPathShown(const PortDialogs::PortEntry& entry);
