#include <gtest/gtest.h>

#include "sim/boot_sim.h"
#include "tests/support/case_budget.h"
#include "tests/support/missing_part.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_display.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// The Qt window program started as a double-click on a .rom file starts it: the image named after
// the program is the one picked, and the close keeps it.
namespace {

using namespace std::chrono_literals;

TEST(QtWindowUnderWindowManager, AnImageNamedOnTheCommandLineIsKeptAtClose)
{
    const CaseBudget budget;
    XDisplay display;
    if (!display.Unusable().empty())
        SKIP_OR_FAIL_MISSING(display.Unusable());
    BootSim sim; // a free port: no box stands before the window
    TempFolder folder;
    const auto program = folder / "armloader";
    std::filesystem::copy_file(ARMLOADER_QT_PROGRAM, program);
    const std::string image = (folder / "прошивка платы.rom").string();
    WriteFileBytes(image, std::string(2048, '\x5a'));
    WriteFileBytes(folder / "armloader.ini", " \r\n[RS232]\r\nPort=1\r\n[Common]\r\nFN=/srv/old.rom\r\n[Ports]\r\nCOM1=" +
                                             sim.SlavePath() + "\r\n");
    std::vector<std::string> environment = display.ClientEnvironment();
    environment.push_back("QT_QPA_PLATFORM=xcb");
    // A single-instance lock of its own: another test's copy of the program may run meanwhile.
    std::filesystem::create_directory(folder / "run");
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    environment.push_back("XDG_RUNTIME_DIR=" + (folder / "run").string());
    // On a real display Qt talks to D-Bus, whose library keeps a buffer to the end; the program's
    // own leaks are the offscreen tests' to find.
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");

    ChildProcess run({program.string(), image}, environment);
    bool closed = false;
    // Alt+F4 through the window manager, once the window is there to take it.
    for (const auto deadline = std::chrono::steady_clock::now() + budget.Left();
         !closed && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms))
        closed = display
                     .Run({"sh", "-c",
                           "w=$(xdotool search --limit 1 --name '^BootLoader for ARM') && "
                           "xdotool windowactivate --sync $w key alt+F4"})
                     .ExitCode == 0;
    ASSERT_TRUE(closed);
    const ChildResult result = run.Wait(budget.Left());
    ASSERT_FALSE(result.TimedOut) << result.Output;
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    EXPECT_NE(ReadFileBytes(folder / "armloader.ini").find("FN=" + image + "\r\n"), std::string::npos)
        << ReadFileBytes(folder / "armloader.ini");
}

} // namespace
