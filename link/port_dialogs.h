#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The limits and the step of the baud-rate dialog's spin edit.
constexpr uint32_t MinBaudRate = 110;
constexpr uint32_t MaxBaudRate = 921600;
constexpr int BaudRateStep = 10;

// The spin edit brings any value to its nearer limit, rounded to a whole number; a value that is
// no number counts as the lowest.
uint32_t SpinEditRate(double value);

// The modal dialogs of the port commands, behind an interface: Qt dialogs in the GUI
// (app/qt/dialogs, app/win32/dialogs), scripted answers in tests. Each returns std::nullopt when cancelled.
class PortDialogs {
public:
    struct PortEntry {
        std::string Text;       // "COM3"
        std::string DevicePath; // what the number names on this system
        std::string Description; // what is behind it (PortDescriptionText), shown under the path
    };

    virtual ~PortDialogs() = default;
    // The password dialog: the text typed, when confirmed with OK.
    virtual std::optional<std::string> AskPassword(const std::string& prompt) = 0;
    // The port-number dialog: the text of the entry selected at OK ("" when none is selected).
    virtual std::optional<std::string> ChoosePortEntry(const std::vector<PortEntry>& entries,
                                                       int selectedIndex) = 0;
    // The baud-rate dialog, opened on the given rate: the rate confirmed with OK.
    virtual std::optional<double> ChooseBaudRate(uint32_t current) = 0;
};
