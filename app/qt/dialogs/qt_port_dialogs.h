#pragma once

#include "link/port_dialogs.h"

// The port commands' dialogs as modal Qt dialogs, centred on the screen.
class QtPortDialogs : public PortDialogs {
public:
    std::optional<std::string> AskPassword(const std::string& prompt) override;
    std::optional<std::string> ChoosePortEntry(const std::vector<PortEntry>& entries,
                                               int selectedIndex) override;
    std::optional<double> ChooseBaudRate(uint32_t current) override;
};
