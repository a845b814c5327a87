/*
 * Checks the line that ends a board's run on the console: whether it is coloured, how it is
 * marked, and which advice stands under it. The tests are tables of cases over plain functions,
 * with no state between them. An outcome becomes a row through OutcomeRowOf; NextStepOf picks the
 * advice from that row and the failure's code, and MarkedEndLine joins the line, its colour and
 * the advice into one string.
 */
#include "cli/board_line.h"
#include "cli/next_step_table.h"
#include "common/text.h"

#include <gtest/gtest.h>

namespace {

TEST(BoardLine, ColourOnlyOnATerminalAndNeverUnderNoColor)
{
    // Being on a terminal is needed but not enough: NoColor set to "1" turns colour off there, and
    // without a terminal the answer is no whether it is set or not.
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
    // The escapes select bold green for a pass, bold red for a failure and bold yellow for a
    // device that gave no answer. Without colour the text has to begin with the line itself.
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
        const std::string marked = MarkedEndLine(line, OutcomeRowOf(c.Outcome), "", c.Colour);
        SCOPED_TRACE(marked);
        EXPECT_TRUE(marked.starts_with(c.Start));
        // Searches the whole text, so an uncoloured line may not carry a colour reset at its end
        // either.
        EXPECT_EQ(marked.find('\x1b') != std::string::npos, c.Colour);
        // The advice goes on a line of its own, so a line break shows that there is one.
        EXPECT_EQ(marked.find('\n') != std::string::npos, c.NextStep);
    }
    // With the last argument false, the cancelled line comes back unchanged, with no advice under
    // it.
    EXPECT_EQ(MarkedEndLine(line, OutcomeRowOf(DownloadOutcome::Cancelled), "cancelled", false, false), line);
}

// The advice follows what the failure was: connector and power only for a device that was silent.
TEST(BoardLine, TheNextStepFollowsTheCodeOfTheFailure)
{
    // One outcome, Error, leads to different advice by its code, while several codes may share
    // one: both server codes point to the server.
    const struct {
        DownloadOutcome Outcome;
        const char* Code;
        const char* Advice;  // the key of the line under the end line; nullptr: none
    } cases[] = {
        {DownloadOutcome::Error, "no-echo", "cli.next-step.port-type"},
        {DownloadOutcome::Error, "server-unreachable", "cli.next-step.server"},
        {DownloadOutcome::Error, "server-closed", "cli.next-step.server"},
        {DownloadOutcome::Error, "port-busy", "cli.next-step.port-busy"},
        {DownloadOutcome::Error, "port-denied", "cli.next-step.port-denied"},
        {DownloadOutcome::Error, "no-such-port", "cli.next-step.port-name"},
        {DownloadOutcome::Error, "bad-port-address", "cli.next-step.port-name"},
        {DownloadOutcome::Error, "write-stalled", "cli.next-step.adapter"},
        {DownloadOutcome::Error, "no-link", "cli.next-step.silent-device"},
        {DownloadOutcome::Error, "link-error", "cli.next-step.silent-device"},
        {DownloadOutcome::Error, "device-write-failed", "cli.next-step.failed"},
        {DownloadOutcome::Error, "failed", "cli.next-step.failed"},
        // Outcomes that name their cause keep their own advice, whatever error was shown on the way.
        {DownloadOutcome::PortLost, "no-link", "cli.next-step.port-lost"},
        {DownloadOutcome::NoAnswer, "late-answer", "cli.next-step.no-answer"},
        {DownloadOutcome::Mismatch, "type-mismatch", "cli.next-step.mismatch"},
        {DownloadOutcome::Finished, "finished", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        const auto advice = NextStepOf(OutcomeRowOf(c.Outcome), c.Code);
        ASSERT_EQ(advice.has_value(), c.Advice != nullptr);
        if (!advice)
            continue;
        EXPECT_STREQ(advice->Key, c.Advice);
        // Ties the two functions together: the marked line must carry the very advice that
        // NextStepOf chose.
        EXPECT_EQ(MarkedEndLine("Плата 1", OutcomeRowOf(c.Outcome), c.Code, false), "Плата 1\n" + Text(*advice));
    }
}

}  // namespace
