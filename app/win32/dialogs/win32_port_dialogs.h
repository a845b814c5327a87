#pragma once

#include "link/port_dialogs.h"

// The port commands' dialogs as modal Win32 dialogs, centred on the screen.
class Win32PortDialogs : public PortDialogs {
public:
    std::optional<std::string> AskPassword(const std::string& prompt) override;
    std::optional<std::string> ChoosePortEntry(const std::vector<PortEntry>& entries,
                                               int selectedIndex) override;
    std::optional<double> ChooseBaudRate(uint32_t current) override;
};

// "Выбор типа порта": nothing in the loader shows it; the entry index chosen with OK.
std::optional<int> ChoosePortType(int current);
