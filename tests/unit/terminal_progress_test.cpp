/*
 * Simulates Ctrl+C by handing TerminalProgress a counter of interrupts and records each switch of
 * its guard, to check when a press is answered with a notice and when it cancels. The order of
 * calls matters: DeviceAnswered turns the guard on, and the destructor turns it off.
 */
#include "cli/terminal_progress.h"

#include <gmock/gmock.h>

#include <sstream>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The Ctrl+C guard from the bootloader's answer on: a 240 erase before the pages is covered.
TEST(TerminalProgress, TheGuardStartsAtTheAnswerAndTheFirstCtrlCThereIsAnswered)
{
    int interrupts = 0;
    std::vector<bool> guards;
    std::ostringstream out;
    {
        TerminalProgress progress(out, false, [&] { return interrupts; }, [&](bool on) { guards.push_back(on); });
        progress.SetLabel("Включите устройство...");
        EXPECT_TRUE(guards.empty());
        progress.DeviceAnswered();
        EXPECT_THAT(guards, ElementsAre(true));

        interrupts = 1;
        progress.SetLabel("Очистка устройства...");
        EXPECT_FALSE(progress.Cancelled());
        EXPECT_THAT(out.str(), HasSubstr("Ctrl+C: загрузка продолжается"));
        progress.ShowGauge(true);
        // The count is still 1: that press was already answered, so asking again in the page stage
        // neither cancels nor prints a second notice.
        EXPECT_FALSE(progress.Cancelled());
        EXPECT_THAT(out.str(), Not(HasSubstr("Ctrl+C: запись страниц продолжается")));

        interrupts = 2;
        EXPECT_TRUE(progress.Cancelled());
        EXPECT_THAT(out.str(), HasSubstr("Запись прервана"));
    }
    // The inner scope has ended, so the destructor has released the guard.
    EXPECT_THAT(guards, ElementsAre(true, false));
}

TEST(TerminalProgress, BeforeTheAnswerCtrlCCancelsAndNoGuardIsTaken)
{
    int interrupts = 1;
    std::vector<bool> guards;
    std::ostringstream out;
    {
        TerminalProgress progress(out, false, [&] { return interrupts; }, [&](bool on) { guards.push_back(on); });
        EXPECT_TRUE(progress.Cancelled());
    }
    EXPECT_TRUE(guards.empty());
    EXPECT_EQ(out.str(), "");
}

}  // namespace
