#include "cli/slot_screen.h"
#include "cli/text_columns.h"

#include <gmock/gmock.h>

#include <sstream>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The lines a redraw leaves: each slot's state after its last "clear the line".
std::vector<std::string> DrawnStates(const std::string& screen)
{
    std::vector<std::string> states;
    for (std::size_t at = screen.find("\x1b[2K"); at != std::string::npos; at = screen.find("\x1b[2K", at + 1)) {
        const std::size_t start = at + 4;
        const std::size_t end = screen.find_first_of("\r\n\x1b", start);
        states.push_back(screen.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return states;
}

// A slot's line never wraps, so that going up a line per slot finds it again: on a narrow terminal
// it is cut, never inside a character; piped, nothing is redrawn and every line has its port.
TEST(SlotScreen, ASlotsLineFitsTheTerminalAndAPipeGetsOnlyPrefixedLines)
{
    const std::string longPort = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    std::ostringstream terminal;
    {
        SlotScreen screen(terminal, {longPort, "COM3"}, true, [] { return 30; });
        SlotState writing;
        writing.Now = SlotState::Stage::Writing;
        writing.Page = 3;
        writing.Pages = 8;
        screen.Show(0, writing);
        screen.Line(1, "Плата 1: окончена");
    }
    const auto states = DrawnStates(terminal.str());
    ASSERT_FALSE(states.empty());
    for (const std::string& state : states)
        EXPECT_LE(TextColumns(state), 29) << state;
    EXPECT_THAT(terminal.str(), HasSubstr("[COM3] Плата 1: окончена\n"));

    std::ostringstream pipe;
    {
        SlotScreen screen(pipe, {"COM1", "COM3"}, false);
        screen.Show(0, SlotState{});
        screen.Line(0, "первая\nвторая");
    }
    EXPECT_EQ(pipe.str(), "[COM1] первая\n[COM1] вторая\n");
    EXPECT_THAT(pipe.str(), Not(HasSubstr("\x1b[")));
}

}  // namespace
