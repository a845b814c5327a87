/*
 * Runs the real window program as a child process and judges it from outside: by window titles,
 * pixel colours, the CSV log, exit codes and what the simulated boards received. A case writes a
 * job file over the ports of its BootSims, starts the program, waits for a window, sends keys and
 * polls for the effect. The job must be on disk before the program starts, and the simulators are
 * declared before the child so that they outlive it. Waits draw on one time budget per case, so a
 * slow early step leaves less for the later ones.
 */
#include <gtest/gtest.h>

#include "common/sha256.h"
#include "sim/boot_sim.h"
#include "tests/support/case_budget.h"
#include "tests/support/csv_rows.h"
#include "tests/support/missing_part.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_display.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The Qt window program started with a job: its station window on a 1280 x 800 display with a
// window manager, a four-port line run from the keyboard against four bootsims, the boxes of a
// job that cannot run. With ARMLOADER_SCREENSHOTS naming a folder, each state is saved there.
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Builds an image of 2048-byte pages whose last bytes are the trailer. The trailer's 1 and 0x0100
// equal the default type and version in SimIdentity, so a simulated board with those defaults
// matches it. Needs at least one page, or there is no room for the trailer.
Bytes MakeImage(size_t pages)
{
    Bytes image(pages * 2048);
    // i * 7 alone repeats every 256 bytes and would make all pages alike. The i / 251 term shifts
    // them: byte 0 is 0, while byte 2048 is 14336 + 8, which is 8 modulo 256. A page written in
    // the wrong place therefore shows.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const Bytes trailer = RomTrailer(1, 0x0100, 0x08000000);
    std::copy(trailer.begin(), trailer.end(), image.end() - trailer.size());
    return image;
}

class QtStationWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display.Unusable().empty())
            SKIP_OR_FAIL_MISSING(display.Unusable());
        fs::copy_file(ARMLOADER_QT_PROGRAM, program);
        environment = display.ClientEnvironment();
        environment.push_back("QT_QPA_PLATFORM=xcb");
        // A runtime folder of its own keeps the single-instance lock apart from any other copy of
        // the program on this machine.
        environment.push_back("XDG_RUNTIME_DIR=" + (folder / "run").string());
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        // Lies beside the job file, which names it without a path.
        WriteFileBytes(folder / "board.rom", std::string(image.begin(), image.end()));
    }

    // The job of this case's line over these ports, one board each ("" runs until Stop).
    void WriteJob(const std::vector<std::string>& ports, const std::string& more = {},
                  const std::string& sha = {}, const std::string& count = "Count=1\r\n")
    {
        // Joined with commas and none at the ends: ports a and b give "a,b".
        std::string list;
        for (const std::string& port : ports)
            list += (list.empty() ? "" : ",") + port;
        // An empty sha means the true hash of the image, so only a case about a wrong hash passes
        // one. The text in more comes last but still inside [Job], which lets a case add keys such
        // as Language.
        WriteFileBytes(job, "[Job]\r\nName=" + name + "\r\nImage=board.rom\r\nImageSha256=" +
                                (sha.empty() ? ToHex(Sha256(std::string(image.begin(), image.end()))) : sha) +
                                "\r\nVariant=244\r\nPortType=2\r\nPorts=" + list + "\r\nLog=line.csv\r\n" +
                                count + more);
    }

    // Polls until the condition holds; false at the case's deadline.
    bool WaitFor(const std::function<bool()>& condition) const
    {
        // The condition is tried first and the pause comes after it, so one that already holds
        // costs no wait. With the budget spent, the result is false without a single try.
        for (const auto deadline = std::chrono::steady_clock::now() + budget.Left();
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms))
            if (condition())
                return true;
        return false;
    }

    // xdotool takes the title as a regular expression that may match any part of a name, so
    // callers put ^ and $ around it when they mean the whole title. It exits with a non-zero code
    // when no window matches.
    bool WindowThere(const std::string& title) const
    {
        return display.Run({"xdotool", "search", "--limit", "1", "--name", title}).ExitCode == 0;
    }

    // The outer frame's size of the window of this title, as the window manager framed it.
    std::pair<int, int> OuterSize(const std::string& title) const
    {
        // The -frame option measures the window with the borders and title bar the window manager
        // added, which is what has to fit the screen.
        const ChildResult r = display.Run({"sh", "-c",
                                           "xwininfo -frame -id $(xdotool search --limit 1 --name '" + title +
                                               "') | "
                                               "awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}'"});
        // Without a window both stay 0, which would meet any upper limit, so callers wait for the
        // window first.
        int width = 0, height = 0;
        std::sscanf(r.Output.c_str(), "%d %d", &width, &height);
        return {width, height};
    }

    // The colour of the pixel at this point of the window's client area, as "#RRGGBB".
    std::string PixelAt(const std::string& title, int x, int y) const
    {
        // Finds the client area's corner on the screen and cuts one pixel out of a picture of the
        // whole root window. With the corner at 100,50, the point 20,120 is read at 120,170. Since
        // the root is what is pictured, a box lying over that point gives its own colour.
        const ChildResult r = display.Run({"sh", "-c",
                                           "eval $(xwininfo -id $(xdotool search --limit 1 --name '" + title +
                                               "') | awk '/Absolute upper-left X:/{print \"X=\"$4} /Absolute "
                                               "upper-left Y:/{print \"Y=\"$4}') && "
                                               "import -window root -crop 1x1+$((X+" +
                                               std::to_string(x) + "))+$((Y+" + std::to_string(y) +
                                               ")) -depth 8 txt:- | grep -o '#[0-9A-F]\\{6\\}'"});
        // Drops the line end. Failed commands give an empty string, which equals no colour, so a
        // polling caller simply tries again.
        return r.Output.substr(0, 7);
    }

    void Screenshot(const std::string& what) const
    {
        const char* folderName = std::getenv("ARMLOADER_SCREENSHOTS");
        if (folderName && *folderName)
            display.Run(
                {"import", "-window", "root", (fs::path(folderName) / ("qt-" + what + ".png")).string()});
    }

    // Counts the header line too: a log with one board's row gives 2. No file yet gives 0.
    size_t LogRows() const { return fs::exists(log) ? CsvRows(ReadFileBytes(log)).size() : 0; }

    const CaseBudget budget;
    XDisplay display{1280, 800};
    // Must stay above program, job and log: members are initialised in the order of declaration,
    // and those three paths are built from this folder.
    TempFolder folder;
    const fs::path program = folder / "armloader";
    const fs::path job = folder / "line.armjob";
    const fs::path log = folder / "line.csv";
    const Bytes image = MakeImage(6);
    // Not ASCII, so the job file, the window caption and the title search all have to carry UTF-8.
    const std::string name = "Плата КМ-7";
    std::vector<std::string> environment;
};

TEST_F(QtStationWindow, FourPortsRunFromTheKeyboardWithTheirRowsInTheLogInEitherLanguage)
{
    for (const char* language : {"ru", "en"}) {
        SCOPED_TRACE(language);
        // Rows left by the first language would satisfy the wait for five rows before the second
        // run had written any.
        fs::remove(log);
        std::vector<std::unique_ptr<BootSim>> sims;
        std::vector<std::string> ports;
        for (int i = 0; i < 4; ++i) {
            sims.push_back(std::make_unique<BootSim>());
            // Slow enough replies that the writing is seen.
            sims.back()->SetReplyDelay(10);
            ports.push_back(sims.back()->SlavePath());
        }
        // The last port's board refuses its third page, whatever the retries.
        for (int attempt = 1; attempt <= 10; ++attempt)
            sims[3]->SetWriteStatus(2, attempt, 0x00, 4);
        WriteJob(ports, std::string("Language=") + language + "\r\n");
        // Names another port and another image than the job does; the comparison at the end shows
        // that the run left this file alone.
        const std::string settings = "[RS232]\r\nPort=3\r\n[Common]\r\nFN=/srv/other.rom\r\n";
        WriteFileBytes(folder / "armloader.ini", settings);
        const std::string caption =
            name + (std::string(language) == "ru" ? " — станция загрузки" : " — loading station");
        ChildProcess run({program.string(), "--job", job.string()}, environment);
        ASSERT_TRUE(WaitFor([&] { return WindowThere("^" + caption + "$"); })) << run.Wait(1s).Output;
        const auto [width, height] = OuterSize(caption);
        EXPECT_LE(width, 1024);
        EXPECT_LE(height, 768);
        Screenshot(std::string(language) + "-ready");
        // The focus is on Start: Space starts the line.
        ASSERT_TRUE(display.Keys(caption, {"space"}));
        // The zero time-out makes WaitHandled a plain check; WaitFor does the waiting, up to the
        // case's deadline.
        ASSERT_TRUE(WaitFor([&] { return sims[0]->WaitHandled(3000, 0ms); }));
        Screenshot(std::string(language) + "-writing");
        // The header and one row for each of the four ports: the board that refuses its page gets
        // a row as well.
        ASSERT_TRUE(WaitFor([&] { return LogRows() == 5; })) << ReadFileBytes(log);
        const auto rows = CsvRows(ReadFileBytes(log));
        // Starts at 1 to pass over the header. Column 1 holds the port and column 9 the outcome.
        // The last port fails because its page index 2 is answered with result 4, one of the codes
        // 1 to 4 that mean the page was not written.
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_EQ(rows[i][9], rows[i][1] == ports[3] ? "failed" : "finished") << rows[i][1];
        // Address 0x08000800 is 2048 bytes past the image's start at 0x08000000, so it holds the
        // second page, bytes 2048 to 4095. The refusing board is left out.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sims[i]->FlashPage(0x08000800), Bytes(image.begin() + 2048, image.begin() + 4096));
        Screenshot(std::string(language) + "-finished");
        ASSERT_TRUE(display.Keys(caption, {"alt+F4"}));
        const ChildResult result = run.Wait(budget.Left());
        ASSERT_FALSE(result.TimedOut) << result.Output;
        EXPECT_EQ(result.ExitCode, 0) << result.Output;
        // Nothing in the window changes the settings, the job or the image.
        EXPECT_EQ(ReadFileBytes(folder / "armloader.ini"), settings);
        EXPECT_EQ(ReadFileBytes(folder / "board.rom"), std::string(image.begin(), image.end()));
    }
}

TEST_F(QtStationWindow, EightTilesFitTheScreen)
{
    // One set of simulators serves both languages: the line is never started here, so no board is
    // changed by the first run.
    std::vector<std::unique_ptr<BootSim>> sims;
    std::vector<std::string> ports;
    for (int i = 0; i < 8; ++i) {
        sims.push_back(std::make_unique<BootSim>());
        ports.push_back(sims.back()->SlavePath());
    }
    for (const char* language : {"ru", "en"}) {
        SCOPED_TRACE(language);
        WriteJob(ports, std::string("Language=") + language + "\r\n");
        // The job is given as a bare path, without --job, as when the file itself is opened.
        ChildProcess run({program.string(), job.string()}, environment);
        const std::string caption =
            name + (std::string(language) == "ru" ? " — станция загрузки" : " — loading station");
        ASSERT_TRUE(WaitFor([&] { return WindowThere("^" + caption + "$"); })) << run.Wait(1s).Output;
        // Eight tiles may use the whole 1280 x 800 display, where the four-port case holds the
        // window to 1024 x 768.
        const auto [width, height] = OuterSize(caption);
        EXPECT_LE(width, 1280);
        EXPECT_LE(height, 800);
        Screenshot(std::string(language) + "-eight");
        ASSERT_TRUE(display.Keys(caption, {"alt+F4"}));
        EXPECT_EQ(run.Wait(budget.Left()).ExitCode, 0);
    }
}

TEST_F(QtStationWindow, AnImageOfAnotherHashShowsABoxAndOpensNoPort)
{
    BootSim sim;
    // Sixty-four times "a" has the form of a SHA-256 in hex but is not this image's, so the
    // comparison is what refuses the job.
    WriteJob({sim.SlavePath()}, {}, std::string(64, 'a'));
    ChildProcess run({program.string(), "--job", job.string()}, environment);
    ASSERT_TRUE(WaitFor([&] { return WindowThere("^Error$"); })) << run.Wait(1s).Output;
    Screenshot("ru-wrong-hash");
    // Not anchored, so a station window with a caption in either language would be found.
    EXPECT_FALSE(WindowThere(name));
    ASSERT_TRUE(display.Keys("Error", {"Return"}));
    const ChildResult result = run.Wait(budget.Left());
    EXPECT_EQ(result.ExitCode, 1) << result.Output;
    // Asks whether even one request came in, without waiting: the program has already ended, so
    // none can follow.
    EXPECT_FALSE(sim.WaitHandled(1, 0ms));
    EXPECT_FALSE(fs::exists(log) && LogRows() > 0);
}

// A pulled adapter marks its own tile amber while the other port goes on; Stop, from the keyboard
// where the focus went when the line started, ends the line.
TEST_F(QtStationWindow, APulledAdapterMarksItsTileAndTheOtherPortGoesOn)
{
    // The first line gets a new board 300 ms after each Finish, while the second loses its port at
    // Finish. The empty count leaves Count out of the job, so only Stop ends the run.
    BootSim first, second;
    first.SwapBoardAfterFinish(300ms);
    second.HangUpAtFinish(true);
    WriteJob({first.SlavePath(), second.SlavePath()}, {}, {}, "");
    const std::string caption = name + " — станция загрузки";
    ChildProcess run({program.string(), "--job", job.string()}, environment);
    ASSERT_TRUE(WaitFor([&] { return WindowThere("^" + caption + "$"); })) << run.Wait(1s).Output;
    // The colour before the start, read at a point inside the first tile. The second tile's point
    // is 494 to the right plus the same 20: 12 + 470 for the first column and 12 for the gap.
    EXPECT_EQ(PixelAt(caption, 20, 120), "#D5D8DC");
    ASSERT_TRUE(display.Keys(caption, {"Return"}));
    ASSERT_TRUE(WaitFor([&] { return second.Closed(); }));
    // The second tile (two columns of 470 from x 12) goes amber; the first port loads on.
    EXPECT_TRUE(WaitFor([&] { return PixelAt(caption, 494 + 20, 120) == "#FFB300"; }))
        << PixelAt(caption, 494 + 20, 120);
    // Counted after the second port has gone, to show that the first is not held up by it. By the
    // third board, two have been swapped out after their Finish, which the row counts below rely
    // on.
    ASSERT_TRUE(WaitFor([&] { return first.Boards() >= 3; }));
    Screenshot("ru-adapter-gone");
    ASSERT_TRUE(display.Keys(caption, {"space"}));
    ASSERT_TRUE(WaitFor([&] { return PixelAt(caption, 20, 120) == "#2E7D32"; })) << PixelAt(caption, 20, 120);
    Screenshot("ru-stopped");
    const auto rows = CsvRows(ReadFileBytes(log));
    // Four is the header, two finished rows of the first port and one row more.
    ASSERT_GE(rows.size(), 4u) << ReadFileBytes(log);
    size_t firstRows = 0;
    for (size_t i = 1; i < rows.size(); ++i)
        firstRows += rows[i][1] == first.SlavePath() && rows[i][9] == "finished";
    EXPECT_GE(firstRows, 2u) << ReadFileBytes(log);
    ASSERT_TRUE(display.Keys(caption, {"alt+F4"}));
    EXPECT_EQ(run.Wait(budget.Left()).ExitCode, 0);
}

// A log that stops taking rows (its name now a folder) stops the whole line with a box naming it.
TEST_F(QtStationWindow, ALogThatCannotBeWrittenStopsTheLineWithABox)
{
    BootSim first, second;
    first.SwapBoardAfterFinish(300ms);
    second.SwapBoardAfterFinish(300ms);
    WriteJob({first.SlavePath(), second.SlavePath()}, {}, {}, "");
    const std::string caption = name + " — станция загрузки";
    ChildProcess run({program.string(), "--job", job.string()}, environment);
    ASSERT_TRUE(WaitFor([&] { return WindowThere("^" + caption + "$"); })) << run.Wait(1s).Output;
    ASSERT_TRUE(display.Keys(caption, {"space"}));
    // The header and a first board's row: the log has to work before it is broken, so that the
    // failure falls in the middle of a running line.
    ASSERT_TRUE(WaitFor([&] { return LogRows() >= 2; }));
    // The file has to move away before a folder can take its name. A folder cannot be opened for
    // writing, so the next row fails.
    fs::rename(log, folder / "line-old.csv");
    fs::create_directory(log);
    ASSERT_TRUE(WaitFor([&] { return WindowThere("^Error$"); }));
    Screenshot("ru-log-failed");
    ASSERT_TRUE(display.Keys("Error", {"Return"}));
    // The line ends, both ports stopped: Start again, and red where the row was refused.
    ASSERT_TRUE(WaitFor([&] {
        // Either port may be the one whose row was refused, so red on one tile is enough, but the
        // blue must be gone from both.
        const std::string a = PixelAt(caption, 20, 120), b = PixelAt(caption, 494 + 20, 120);
        return (a == "#C62828" || b == "#C62828") && a != "#1565C0" && b != "#1565C0";
    }));
    Screenshot("ru-log-stopped");
    ASSERT_TRUE(display.Keys(caption, {"alt+F4"}));
    EXPECT_EQ(run.Wait(budget.Left()).ExitCode, 0);
}

// An image changed under the line is refused before the next board: a box names both hashes,
// and the port's tile is red.
TEST_F(QtStationWindow, AnImageChangedDuringTheLineStopsItsPortWithABox)
{
    BootSim sim;
    sim.SwapBoardAfterFinish(300ms);
    WriteJob({sim.SlavePath()}, {}, {}, "");
    const std::string caption = name + " — станция загрузки";
    ChildProcess run({program.string(), "--job", job.string()}, environment);
    ASSERT_TRUE(WaitFor([&] { return WindowThere("^" + caption + "$"); })) << run.Wait(1s).Output;
    ASSERT_TRUE(display.Keys(caption, {"space"}));
    // One board is logged by now. The new image has to be in place before the next board is
    // loaded, or a second row would upset the count below.
    ASSERT_TRUE(WaitFor([&] { return LogRows() >= 2; }));
    // Seven pages in place of six, with a proper trailer: still a well-formed image, but its hash
    // no longer equals the one in the job.
    const Bytes other = MakeImage(7);
    WriteFileBytes(folder / "board.rom", std::string(other.begin(), other.end()));
    ASSERT_TRUE(WaitFor([&] { return WindowThere("^Error$"); }));
    Screenshot("ru-image-changed");
    ASSERT_TRUE(display.Keys("Error", {"Return"}));
    EXPECT_TRUE(WaitFor([&] { return PixelAt(caption, 20, 120) == "#C62828"; })) << PixelAt(caption, 20, 120);
    // Still the header and the first board: the refused image adds no row.
    EXPECT_EQ(LogRows(), 2u) << ReadFileBytes(log);
    ASSERT_TRUE(display.Keys(caption, {"alt+F4"}));
    EXPECT_EQ(run.Wait(budget.Left()).ExitCode, 0);
}

TEST_F(QtStationWindow, ABadJobFileShowsABoxAndOpensNothing)
{
    // Breaks off after Image, without the hash, variant, ports and log that WriteJob puts in.
    WriteFileBytes(job, "[Job]\r\nName=Плата\r\nImage=board.rom\r\n");
    ChildProcess run({program.string(), job.string()}, environment);
    ASSERT_TRUE(WaitFor([&] { return WindowThere("^Error$"); })) << run.Wait(1s).Output;
    Screenshot("ru-bad-job");
    ASSERT_TRUE(display.Keys("Error", {"Return"}));
    const ChildResult result = run.Wait(budget.Left());
    // A job that cannot be read ends with 2, while a readable job whose image has the wrong hash
    // ends with 1.
    EXPECT_EQ(result.ExitCode, 2) << result.Output;
    EXPECT_FALSE(fs::exists(log));
}

} // namespace
