#include <gtest/gtest.h>

#include "sim/boot_sim.h"
#include "tests/desktop/qt_program_fixture.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// The Qt window program started as a double-click on a .rom file starts it: the image named after
// the program is the one picked, and the close keeps it.
namespace {

using namespace std::chrono_literals;

TEST_F(QtWindowUnderWindowManager, AnImageNamedOnTheCommandLineIsKeptAtClose)
{
    BootSim sim; // a free port: no box stands before the window
    const std::string image = (folder / "прошивка платы.rom").string();
    WriteFileBytes(image, std::string(2048, '\x5a'));
    WriteFileBytes(folder / "armloader.ini", " \r\n[RS232]\r\nPort=1\r\n[Common]\r\nFN=/srv/old.rom\r\n[Ports]\r\nCOM1=" +
                                             sim.SlavePath() + "\r\n");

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
