#include <gtest/gtest.h>

#include "sim/boot_sim.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_display.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// The Qt window program on an X display with a real window manager, which the offscreen tests
// cannot show: the state stored in the settings is the state the manager gives the window.
namespace {

using namespace std::chrono_literals;

// WM_STATE of the program's main window as the manager set it ("Normal", "Iconic"); "" while
// the manager has not taken the window on.
std::string ManagedState(const XDisplay& display)
{
    const std::string output =
        display
            .Run({"sh", "-c",
                  "for w in $(xdotool search --name '^BootLoader for ARM'); do xprop -id $w WM_STATE; done"})
            .Output;
    for (const char* state : {"Normal", "Iconic"})
        if (output.find(std::string("window state: ") + state) != std::string::npos)
            return state;
    return {};
}

TEST(QtWindowUnderWindowManager, StoredStateOpensTheWindowInThatState)
{
    XDisplay display;
    if (!display.Unusable().empty())
        GTEST_SKIP() << display.Unusable();
    BootSim sim;
    TempFolder folder;
    const auto program = folder / "armloader";
    std::filesystem::copy_file(ARMLOADER_QT_PROGRAM, program);
    std::vector<std::string> environment = display.ClientEnvironment();
    environment.push_back("QT_QPA_PLATFORM=xcb");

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
        std::string state;
        for (const auto deadline = std::chrono::steady_clock::now() + 20s;
             state.empty() && std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(100ms))
            state = ManagedState(display);
        // The placement that follows the first show must not undo the state a moment later.
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(ManagedState(display), c.State);
    }
}

} // namespace
