#include "cli/terminal_progress.h"
#include "common/clock.h"
#include "tests/support/terminal_screen.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <memory>
#include <sstream>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The Ctrl+C guard from the bootloader's answer on: a 240 erase before the pages is covered.
TEST(TerminalProgress, TheGuardStartsAtTheAnswerAndTheFirstCtrlCThereIsAnswered)
{
    std::atomic<int> interrupts = 0;  // the watcher reads it too
    std::vector<bool> guards;
    std::ostringstream out;
    {
        TerminalProgress progress(out, false, [&] { return interrupts.load(); }, [&](bool on) { guards.push_back(on); });
        progress.SetLabel("Включите устройство...");
        EXPECT_TRUE(guards.empty());
        progress.DeviceAnswered();
        EXPECT_THAT(guards, ElementsAre(true));

        interrupts = 1;
        progress.SetLabel("Очистка устройства...");
        EXPECT_FALSE(progress.Cancelled());
        EXPECT_THAT(out.str(), HasSubstr("Ctrl+C: загрузка продолжается"));
        progress.ShowGauge(true);
        EXPECT_FALSE(progress.Cancelled());
        EXPECT_THAT(out.str(), Not(HasSubstr("Ctrl+C: запись страниц продолжается")));

        interrupts = 2;
        EXPECT_TRUE(progress.Cancelled());
        EXPECT_THAT(out.str(), HasSubstr("Запись прервана"));
    }
    EXPECT_THAT(guards, ElementsAre(true, false));
}

// What the progress wrote, read while its watcher may write: under a lock.
class LockedText : public std::streambuf {
public:
    std::string Text() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return text_;
    }

protected:
    int overflow(int c) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (c != traits_type::eof())
            text_ += static_cast<char>(c);
        return traits_type::not_eof(c);
    }

private:
    mutable std::mutex lock_;
    std::string text_;
};

// The first Ctrl+C during the pages is answered while the download waits on the line, with no
// call of its own; two quick presses still get the first answer before the second's.
TEST(TerminalProgress, CtrlCIsAnsweredWhileTheLineIsBusy)
{
    for (const int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        std::atomic<int> interrupts = 0;
        LockedText text;
        std::ostream out(&text);
        TerminalProgress progress(out, false, [&] { return interrupts.load(); }, [](bool) {});
        progress.DeviceAnswered();
        progress.ShowGauge(true);

        interrupts = presses;  // the download is inside a page write now and calls nothing
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const std::string last = presses == 1 ? "Ctrl+C: запись страниц продолжается" : "Запись прервана";
        while (text.Text().find(last) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

        const std::string said = text.Text();
        const auto goesOn = said.find("Ctrl+C: запись страниц продолжается");
        ASSERT_NE(goesOn, std::string::npos) << said;
        if (presses == 2) {
            ASSERT_NE(said.find("Запись прервана"), std::string::npos) << said;
            EXPECT_LT(goesOn, said.find("Запись прервана"));
        }
    }
}

TEST(TerminalProgress, BeforeTheAnswerCtrlCCancelsAndNoGuardIsTaken)
{
    std::atomic<int> interrupts = 1;
    std::vector<bool> guards;
    std::ostringstream out;
    {
        TerminalProgress progress(out, false, [&] { return interrupts.load(); }, [&](bool on) { guards.push_back(on); });
        EXPECT_TRUE(progress.Cancelled());
    }
    EXPECT_TRUE(guards.empty());
    EXPECT_EQ(out.str(), "");
}

}  // namespace

namespace {

struct PagesOnATerminal : ::testing::Test {
    void Start(std::function<int()> columns)
    {
        progress = std::make_unique<TerminalProgress>(out, true, [] { return 0; }, [](bool) {}, false, columns);
        progress->SetLabel("Загрузка прошивки...");
        progress->SetProgress(0);
        progress->ShowGauge(true);
        progress->PlanPages({Pages, 2048, 19200, Pages * 1.2});
    }
    // One page that took this long, told as the download tells it: the percentage first.
    void Page(uint32_t ms)
    {
        clock.Advance(ms);
        ++done;
        progress->SetProgress(static_cast<int>(done * 100 / Pages + 1));
        progress->PagesDone(done);
    }
    std::string Bar() const { return TerminalScreen(out.str()).back(); }

    static constexpr uint32_t Pages = 20;
    VirtualClock clock{1000};
    ScopedClock scopedClock{clock};
    std::ostringstream out;
    std::unique_ptr<TerminalProgress> progress;
    uint32_t done = 0;
};

TEST_F(PagesOnATerminal, NoEmptyBarStaysAboveThePageLineAndThePercentageIsThatOfThePages)
{
    Start([] { return 100; });
    EXPECT_THAT(TerminalScreen(out.str()), ElementsAre("Загрузка прошивки...", ::testing::StartsWith("Страниц: 20 по 2048"),
                                               ::testing::StartsWith("[..............................] 0%  0/20")));
    Page(1000);
    EXPECT_THAT(Bar(), ::testing::StartsWith("[#.............................] 5%  1/20 стр."));
    for (int k = 0; k < 9; ++k)
        Page(1000);
    EXPECT_THAT(Bar(), ::testing::StartsWith("[###############...............] 50%  10/20 стр."));
    // A note takes the bar's place and the bar comes back beneath it.
    progress->Note("Внимание");
    const auto lines = TerminalScreen(out.str());
    EXPECT_EQ(lines[lines.size() - 2], "Внимание");
    EXPECT_THAT(lines.back(), ::testing::StartsWith("[###############"));
}

// One slow page (a retry) moves the speed and the time left a little; it does not halve them.
TEST_F(PagesOnATerminal, SpeedAndTimeLeftAreThoseOfTheLastPages)
{
    Start([] { return 100; });
    for (int k = 0; k < 8; ++k)
        Page(2000);
    EXPECT_THAT(Bar(), HasSubstr("  1024 байт/с  осталось 24 с"));
    Page(4000);
    EXPECT_THAT(Bar(), HasSubstr("  910 байт/с  осталось 25 с"));
    Page(2000);
    EXPECT_THAT(Bar(), HasSubstr("  910 байт/с  осталось 23 с"));
    for (int k = 0; k < 8; ++k)
        Page(2000);
    EXPECT_THAT(Bar(), HasSubstr("  1024 байт/с  осталось 4 с"));
}

// The bar follows the terminal's width as it changes; too narrow a terminal keeps the numbers.
TEST_F(PagesOnATerminal, TheBarFitsTheTerminalAndFollowsItsWidth)
{
    int columns = 80;
    Start([&] { return columns; });
    const struct {
        int Columns;
        int BarCells;  // '#' and '.' between the brackets; 0: no bar
    } cases[] = {{80, 30}, {60, 14}, {50, 0}, {30, 0}, {120, 30}, {0, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Columns);
        columns = c.Columns;
        Page(1500);
        const std::string bar = Bar();
        EXPECT_LE(TerminalColumnsOf(bar), (c.Columns ? c.Columns : 80) - 1) << bar;
        const auto open = bar.find('['), close = bar.find(']');
        EXPECT_EQ(open == 0 ? static_cast<int>(close - 1) : 0, c.BarCells) << bar;
        EXPECT_THAT(bar, HasSubstr(std::to_string(done * 100 / Pages) + "%")) << bar;
    }
}

}  // namespace
