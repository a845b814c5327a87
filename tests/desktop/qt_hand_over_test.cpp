#include <gtest/gtest.h>

#include "sim/boot_sim.h"
#include "tests/desktop/qt_program_fixture.h"
#include "tests/support/rom_trailer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// What only two real programs and a real window manager show: a second start hands its file to
// the running window, and a box of a download opens above the progress window with the keys.
namespace {

using namespace std::chrono_literals;

const std::string MainTitle = "BootLoader for ARM  (Лорпа)";

// The names of the managed windows, bottom to top.
std::vector<std::string> Stacking(const XDisplay& display)
{
    const std::string output =
        display
            .Run({"sh", "-c",
                  "for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do "
                  "xdotool getwindowname $w; done"})
            .Output;
    std::vector<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

std::string ActiveWindowName(const XDisplay& display)
{
    std::string name = display.Run({"sh", "-c", "xdotool getactivewindow getwindowname"}).Output;
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

void WriteRom(const std::filesystem::path& file)
{
    std::vector<uint8_t> rom(2048 + 7, 0x5A);
    const std::vector<uint8_t> trailer = RomTrailer(1, 0x0100, 0x08004000);
    std::copy(trailer.begin(), trailer.end(), rom.end() - trailer.size());
    WriteFileBytes(file, std::string(rom.begin(), rom.end()));
}

TEST_F(QtWindowUnderWindowManager, ASecondStartHandsItsFileToTheRunningWindow)
{
    BootSim sim;
    const std::string image = (folder / "big.rom").string();
    WriteRom(image);
    WriteFileBytes(folder / "armloader.ini", " \r\n[RS232]\r\nPort=1\r\n[Common]\r\nFN=/srv/firmware.rom\r\n"
                                             "[Ports]\r\nCOM1=" +
                                                 sim.SlavePath() + "\r\n");
    ChildProcess first({program.string()}, environment);
    ASSERT_TRUE(display.WaitForWindow(MainTitle, budget.Left())) << first.Wait(0ms).Output;

    const ChildResult second = ChildProcess({program.string(), image}, environment).Wait(budget.Left());
    ASSERT_FALSE(second.TimedOut) << second.Output;
    EXPECT_EQ(second.ExitCode, 0) << second.Output;
    // The window came to the front; the second start showed none of its own.
    EXPECT_EQ(ActiveWindowName(display), MainTitle);
    const std::vector<std::string> stacking = Stacking(display);
    EXPECT_EQ(std::count(stacking.begin(), stacking.end(), MainTitle), 1)
        << ::testing::PrintToString(stacking);

    EXPECT_TRUE(display.Keys(MainTitle, {"alt+F4"}));
    const ChildResult run = first.Wait(budget.Left());
    ASSERT_FALSE(run.TimedOut) << run.Output;
    EXPECT_NE(ReadFileBytes(folder / "armloader.ini").find("FN=" + image + "\r\n"), std::string::npos)
        << ReadFileBytes(folder / "armloader.ini");
}

// A board of another type: the error box is above the progress window, which stays on top of
// everything else, and it has the keys: Return closes it.
TEST_F(QtWindowUnderWindowManager, TheBoxOfAMismatchIsAboveTheProgressWindowWithTheKeys)
{
    BootSim sim;
    sim.SetIdentity(244, SimIdentity{2, 0x0100});
    WriteRom(folder / "firmware.rom");
    WriteFileBytes(folder / "armloader.ini",
                   " \r\n[RS232]\r\nPort=1\r\n[Common]\r\nFN=" + (folder / "firmware.rom").string() +
                       "\r\n[Ports]\r\nCOM1=" + sim.SlavePath() + "\r\n");
    ChildProcess run({program.string()}, environment);
    ASSERT_TRUE(display.WaitForWindow(MainTitle, budget.Left())) << run.Wait(0ms).Output;
    ASSERT_TRUE(display.Keys(MainTitle, {"Tab", "Tab", "space"}));
    ASSERT_TRUE(display.WaitForWindow("Error", budget.Left()));
    ASSERT_TRUE(display.WaitForManager(budget.Left()));
    const std::vector<std::string> stacking = Stacking(display);
    const auto at = [&stacking](const std::string& name) {
        return std::find(stacking.begin(), stacking.end(), name);
    };
    ASSERT_NE(at("Progress..."), stacking.end());
    EXPECT_GT(at("Error"), at("Progress...")) << ::testing::PrintToString(stacking);
    EXPECT_EQ(ActiveWindowName(display), "Error");

    // The key goes to whatever has the focus: the box takes it only if it has the keys.
    display.Run({"xdotool", "key", "Return"});
    const auto boxThere = [this] {
        return display.Run({"xdotool", "search", "--name", "^Error$"}).ExitCode == 0;
    };
    for (const auto deadline =
             std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(10s, budget.Left());
         boxThere() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(boxThere());
    EXPECT_TRUE(display.Keys(MainTitle, {"alt+F4"}));
    EXPECT_FALSE(run.Wait(budget.Left()).TimedOut);
}

} // namespace
