#include <gtest/gtest.h>

#include "sim/boot_sim.h"
#include "tests/desktop/qt_program_fixture.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/sent_requests.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// What the offscreen tests cannot show: the state stored in the settings is the state the manager
// gives the window, and the keys a technician presses reach the buttons.
namespace {

using namespace std::chrono_literals;

const std::string MainTitle = "BootLoader for ARM  (Лорпа)";

// The program's main window as the manager shows it.
struct ManagedWindow {
    std::string State;  // WM_STATE as the manager set it ("Normal", "Iconic"); "" before it took the window on
    bool Centred = false;  // its outer frame is centred on the screen
};

// The number that follows `label` in an X client's output; -1 when there is none.
int NumberAfter(const std::string& output, const std::string& label)
{
    const size_t at = output.find(label);
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + label.size());
}

// The main window of the program that runs as `pid` (a copy that has just ended may still have one).
ManagedWindow MainWindow(const XDisplay& display, pid_t pid)
{
    const std::string output =
        display
            .Run({"sh", "-c",
                  "for w in $(xdotool search --pid " + std::to_string(pid) + " --name '^BootLoader for ARM'); do "
                  "xprop -id $w WM_STATE _NET_FRAME_EXTENTS && xwininfo -id $w; echo ==; done"})
            .Output;
    ManagedWindow window;
    for (size_t start = 0, end; start < output.size(); start = end + 3) {
        end = std::min(output.find("==\n", start), output.size());
        const std::string block = output.substr(start, end - start);
        const size_t state = block.find("window state: ");
        if (state == std::string::npos)
            continue;
        window.State = block.substr(state + 14, block.find('\n', state) - state - 14);
        // _NET_FRAME_EXTENTS: left, right, top, bottom.
        const size_t extents = block.find("_NET_FRAME_EXTENTS(CARDINAL) = ");
        int left = -1, right = -1, top = -1, bottom = -1;
        if (extents == std::string::npos ||
            std::sscanf(block.c_str() + extents, "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right, &top,
                        &bottom) != 4)
            continue;
        const int width = NumberAfter(block, "Width:") + left + right;
        const int height = NumberAfter(block, "Height:") + top + bottom;
        window.Centred = NumberAfter(block, "Absolute upper-left X:") - left == (XDisplay::Width - width) / 2 &&
                         NumberAfter(block, "Absolute upper-left Y:") - top == (XDisplay::Height - height) / 2;
    }
    return window;
}

TEST_F(QtWindowUnderWindowManager, StoredStateOpensTheWindowInThatState)
{
    BootSim sim;

    const struct {
        int Stored;
        const char* State;
    } cases[] = {{0, "Normal"}, {1, "Iconic"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.State);
        WriteFileBytes(folder / "armloader.ini", " \r\n[RS232]\r\nPort=1\r\n[MainWindow]\r\nState=" +
                                                     std::to_string(c.Stored) + "\r\nLeft=20\r\nTop=30\r\n[Ports]\r\nCOM1=" +
                                                     sim.SlavePath() + "\r\n");
        ChildProcess run({program.string()}, environment);
        // Once the manager has framed the window, the program centres the frame and asks for the
        // stored state again: the state that counts is the one after the manager has handled that.
        bool centred = false;
        for (const auto deadline = std::chrono::steady_clock::now() + budget.Left();
             !(centred = MainWindow(display, run.Pid()).Centred) && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(centred) << MainWindow(display, run.Pid()).State;
        ASSERT_TRUE(display.WaitForManager(budget.Left()));
        EXPECT_EQ(MainWindow(display, run.Pid()).State, c.State);
    }
}

// The whole way a technician takes: the window, Tab to "Загрузить", Space, the download into
// bootsim, the Information box.
TEST_F(QtWindowUnderWindowManager, DownloadStartedFromTheKeyboardEndsWithTheInformationBox)
{
    BootSim sim;
    std::vector<uint8_t> rom(3 * 2048);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = static_cast<uint8_t>(i * 13 + i / 97);
    const std::vector<uint8_t> trailer = RomTrailer(1, 0x0100, 0x08004000);
    std::copy(trailer.begin(), trailer.end(), rom.end() - trailer.size());
    WriteFileBytes(folder / "firmware.rom", std::string(rom.begin(), rom.end()));
    WriteFileBytes(folder / "armloader.ini", " \r\n[RS232]\r\nPort=5\r\n[Common]\r\nFN=" +
                                                 (folder / "firmware.rom").string() + "\r\n[Ports]\r\nCOM5=" +
                                                 sim.SlavePath() + "\r\n");

    ChildProcess run({program.string()}, environment);
    ASSERT_TRUE(display.WaitForWindow(MainTitle, budget.Left())) << run.Wait(std::chrono::milliseconds(0)).Output;
    // From the first button: Tab to "Открыть файл прошивки", Tab to "Загрузить", Space presses it.
    ASSERT_TRUE(display.Keys(MainTitle, {"Tab", "Tab", "space"}));
    ASSERT_TRUE(display.WaitForWindow("Information", budget.Left())) << sim.Log().Frames().size() << " requests seen";
    EXPECT_EQ(sim.ReadFlash(0x08004000, rom.size()), rom);
    EXPECT_EQ(SentRequests(sim.Log().Frames(), cmdWritePage), 3u);

    EXPECT_TRUE(display.Keys("Information", {"Return"}));
    // The window manager's close, as a technician closes it.
    EXPECT_TRUE(display.Keys(MainTitle, {"alt+F4"}));
    const ChildResult result = run.Wait(budget.Left());
    EXPECT_FALSE(result.TimedOut) << result.Output;
    EXPECT_NE(ReadFileBytes(folder / "armloader.ini").find("FN=" + (folder / "firmware.rom").string()), std::string::npos);
}

} // namespace
