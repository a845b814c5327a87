/*
 * Checks how a board's closing line is dressed for the terminal: ColourWanted decides on colour,
 * and MarkedEndLine adds the colour and, where wanted, a next step on a further line.
 */
#include "cli/board_line.h"

#include <gtest/gtest.h>

namespace {

TEST(BoardLine, ColourOnlyOnATerminalAndNeverUnderNoColor)
{
    // An empty NO_COLOR counts as not set; only a value in it turns the colour off.
    const struct {
        bool Terminal;
        const char* NoColor;  // nullptr: not set
        bool Colour;
    } cases[] = {
        {true, nullptr, true}, {true, "", true}, {true, "1", false},
        {false, nullptr, false}, {false, "1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColourWanted(c.Terminal, c.NoColor), c.Colour)
            << c.Terminal << " " << (c.NoColor ? c.NoColor : "unset");
}

TEST(BoardLine, APassAndAFailureLookApartAndAFailureSaysWhatToDoNext)
{
    const std::string line = "Плата 1: окончена";
    // Success is bold green, the failures bold red and a board that gave no answer bold yellow.
    // Without colour the line starts with its own text.
    const struct {
        DownloadOutcome Outcome;
        bool Colour;
        std::string Start;
        bool NextStep;
    } cases[] = {
        {DownloadOutcome::Finished, true, "\x1b[1;32m", false},
        {DownloadOutcome::Error, true, "\x1b[1;31m", true},
        {DownloadOutcome::Mismatch, true, "\x1b[1;31m", true},
        {DownloadOutcome::PortLost, true, "\x1b[1;31m", true},
        {DownloadOutcome::NoAnswer, true, "\x1b[1;33m", true},
        {DownloadOutcome::Error, false, "Плата", true},
        {DownloadOutcome::Finished, false, "Плата", false},
    };
    for (const auto& c : cases) {
        const std::string marked = MarkedEndLine(line, OutcomeRowOf(c.Outcome), c.Colour);
        SCOPED_TRACE(marked);
        EXPECT_TRUE(marked.starts_with(c.Start));
        EXPECT_EQ(marked.find('\x1b') != std::string::npos, c.Colour);
        EXPECT_EQ(marked.find('\n') != std::string::npos, c.NextStep);
    }
    // With colour and the last argument both false, the line comes back unchanged.
    EXPECT_EQ(MarkedEndLine(line, OutcomeRowOf(DownloadOutcome::Cancelled), false, false), line);
}

}  // namespace
