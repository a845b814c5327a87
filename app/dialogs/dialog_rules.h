#pragma once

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
