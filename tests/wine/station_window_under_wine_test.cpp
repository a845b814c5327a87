/*
 * Runs the station program end to end: a case maps COM ports to simulated boards, writes a job
 * beside a copy of the program, starts it and presses keys in its window. The outcome is read from
 * three sides: the probe's text report of the controls, the CSV log and the flash of the simulated
 * boards. The fixture holds one folder, one display and one time budget for these steps. Open
 * comes first, because it makes the display and fills the folder; the job must be written before
 * StartProgram. The free functions cut single facts out of the probe's report.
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
#include "tests/wine/wine_prefix.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The Win32 window program of the Windows build started with a job, under Wine on an X display
// of its own: a four-port line on COM ports that lead to bootsims, run from the keyboard, read
// back through the Win32 API (armloader-probe.exe). With ARMLOADER_SCREENSHOTS naming a folder,
// each state is saved there.
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Goes into the job as the line's name and must come back as the start of the window caption, so
// it also carries Cyrillic text through both.
const std::string Name = "Плата КМ-7";

// Builds `pages` pages of 2048 bytes whose last bytes are the trailer, so `pages` must be large
// enough to hold one.
Bytes MakeImage(size_t pages)
{
    Bytes image(pages * 2048);
    // The i / 253 term makes the pages differ: i * 11 alone repeats every 256 bytes, so each page
    // would be the same. Byte 0 is 0, while byte 2048 is 0 + 8 = 8, and a page written to the
    // wrong place shows up.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 11 + i / 253);
    const Bytes trailer = RomTrailer(1, 0x0100, 0x08000000);
    // The trailer overwrites the end of the pattern; the image keeps its size.
    std::copy(trailer.begin(), trailer.end(), image.end() - trailer.size());
    return image;
}

// Any language but "ru" gets the English caption.
std::string CaptionIn(const std::string& language)
{
    return Name + (language == "ru" ? " — станция загрузки" : " — loading station");
}

// The probe's line for the control of this id whose text starts so; "" when there is none.
std::string Control(const std::string& report, const std::string& start)
{
    // The text is looked for anywhere in a line that begins with "control ", and the first such
    // line wins.
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("control ", 0) == 0 && line.find(start) != std::string::npos)
            return line;
    return {};
}

// Whether the control of this id is visible and enabled, as the probe tells it ("11", "10").
std::string Flags(const std::string& report, int id)
{
    // The space after the id in the prefix keeps id 20 from matching a line of control 201.
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("control " + std::to_string(id) + " ", 0) == 0) {
            std::istringstream words(line);
            std::string word;
            // The reading is done in the loop's condition, and the eighth word is the one left: in
            // "control 201 Button 8 8 393 25 11 Start" the words before it are "control", the id,
            // the class and four numbers, so `word` ends as "11".
            for (int i = 0; i < 8 && words >> word; ++i) {
            }
            return word;
        }
    return {};
}

// Width and height from the "outer" line, whose first two numbers are the position. A report
// without that line gives {0, 0}, which would pass a check of an upper limit alone.
std::pair<int, int> OuterSize(const std::string& report)
{
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("outer ", 0) == 0) {
            std::istringstream numbers(line.substr(6));
            int left = 0, top = 0, width = 0, height = 0;
            numbers >> left >> top >> width >> height;
            return {width, height};
        }
    return {0, 0};
}

class StationWindowUnderWine : public ::testing::Test {
protected:
    // Takes the size of the display, which differs between the cases; that is why this is not
    // SetUp.
    void Open(int width, int height)
    {
        if (!prefix_.Unusable().empty())
            SKIP_OR_FAIL_MISSING(prefix_.Unusable());
        if (!fs::exists(prefix_.WindowProgram()) || !fs::exists(prefix_.Probe()))
            SKIP_OR_FAIL_MISSING("the Windows build has no armloader.exe or armloader-probe.exe");
        display_ = std::make_unique<XDisplay>(width, height);
        if (!display_->Unusable().empty())
            SKIP_OR_FAIL_MISSING(display_->Unusable());
        // The Wine desktop belongs to the server and the display it was started on, so an earlier
        // server has to end before anything runs on this display.
        prefix_.EndServer();
        fs::copy_file(prefix_.WindowProgram(), folder_ / "armloader.exe");
        // The job names the image without a folder, so it lies beside the job file.
        WriteFileBytes(folder_ / "board.rom", std::string(image_.begin(), image_.end()));
    }

    void TearDown() override
    {
        // display_ is null when Open stopped before making it. The server is ended here, while the
        // display still exists: the members are destroyed only after TearDown.
        if (display_ && display_->Unusable().empty())
            prefix_.EndServer();
    }

    // Ports are numbered up from FirstPort: 4 gives "COM5,COM6,COM7,COM8". `count` is a whole line
    // with its own line end, and "" leaves it out of the job. An empty `sha` stands for the real
    // hash of image_; any other value is written as it is.
    void WriteJob(int ports, const std::string& language, const std::string& count = "Count=1\r\n",
                  const std::string& sha = {})
    {
        std::string list;
        for (int i = 0; i < ports; ++i)
            list += (i ? ",COM" : "COM") + std::to_string(FirstPort + i);
        WriteFileBytes(job_,
                       "[Job]\r\nName=" + Name + "\r\nImage=board.rom\r\nImageSha256=" +
                           (sha.empty() ? ToHex(Sha256(std::string(image_.begin(), image_.end()))) : sha) +
                           "\r\nVariant=244\r\nPortType=2\r\nPorts=" + list + "\r\nLog=line.csv\r\n" + count +
                           "Language=" + language + "\r\n");
    }

    // The caller keeps the process and waits for its end. Open must have made the display before
    // this.
    std::unique_ptr<ChildProcess> StartProgram() const
    {
        return prefix_.Start(folder_ / "armloader.exe", {"--job", WinePrefix::WindowsPath(job_)}, "",
                             display_->Name());
    }

    std::string ReadWindow(const std::string& title) const
    {
        // The probe gets 5 s less than the case has left, so it can give up and print its report
        // before the outer Wait runs out: with 60 s left it is told 55000 ms. Near the end of the
        // budget the difference would be negative, and 0 is passed instead.
        const auto wait = std::max(budget_.Left() - 5s, 0ms);
        const ChildResult probe =
            prefix_
                .Start(prefix_.Probe(), {"window", title, std::to_string(wait.count())}, "", display_->Name())
                ->Wait(budget_.Left());
        EXPECT_EQ(probe.ExitCode, 0) << probe.Output;
        return probe.Output;
    }

    // Only asks the window to close and checks that the probe could do so; the program's own end
    // is waited for separately, since it may first show a question.
    void Close(const std::string& title) const
    {
        EXPECT_EQ(prefix_.Start(prefix_.Probe(), {"close", title}, "", display_->Name())
                      ->Wait(budget_.Left())
                      .ExitCode,
                  0);
    }

    // Tries the condition about every 100 ms until the budget left at the call is used up. The
    // deadline is looked at only between tries, so a condition that runs the probe takes its own
    // time on top; with no budget left it is not tried at all.
    bool WaitFor(const std::function<bool()>& condition) const
    {
        for (const auto deadline = std::chrono::steady_clock::now() + budget_.Left();
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms))
            if (condition())
                return true;
        return false;
    }

    // The header counts as a row, so a log of four boards gives 5; a log not yet created gives 0.
    size_t LogRows() const { return fs::exists(log_) ? CsvRows(ReadFileBytes(log_)).size() : 0; }

    // Does nothing when the variable is unset or empty. The result of the command is not looked
    // at, so a failed picture does not fail the case.
    void Screenshot(const std::string& what) const
    {
        const char* folderName = std::getenv("ARMLOADER_SCREENSHOTS");
        if (folderName && *folderName)
            display_->Run(
                {"import", "-window", "root", (fs::path(folderName) / ("win32-" + what + ".png")).string()});
    }

    static constexpr int FirstPort = 5;
    CaseBudget budget_;
    WinePrefix prefix_;
    TempFolder folder_;
    std::unique_ptr<XDisplay> display_;
    const Bytes image_ = MakeImage(6);
    // Both paths are built from folder_, so they must stay declared below it: members are
    // initialised in the order of declaration.
    const fs::path job_ = folder_ / "line.armjob";
    const fs::path log_ = folder_ / "line.csv";
};

TEST_F(StationWindowUnderWine, FourPortsRunFromTheKeyboardWithTheirRowsInTheLog)
{
    Open(XDisplay::Width, XDisplay::Height);
    std::vector<std::unique_ptr<BootSim>> sims;
    for (int i = 0; i < 4; ++i) {
        sims.push_back(std::make_unique<BootSim>());
        sims.back()->SetReplyDelay(10);
    }
    // The four links are named only to keep them until the end of the case, through both
    // languages.
    const auto com5 = prefix_.MapPort(FirstPort, sims[0]->SlavePath());
    const auto com6 = prefix_.MapPort(FirstPort + 1, sims[1]->SlavePath());
    const auto com7 = prefix_.MapPort(FirstPort + 2, sims[2]->SlavePath());
    const auto com8 = prefix_.MapPort(FirstPort + 3, sims[3]->SlavePath());
    // The last port's board refuses its third page, whatever the retries.
    for (int attempt = 1; attempt <= 10; ++attempt)
        sims[3]->SetWriteStatus(2, attempt, 0x00, 4);
    for (const std::string language : {"ru", "en"}) {
        SCOPED_TRACE(language);
        // Without this the second language would find the five rows of the first and not wait for
        // its own.
        fs::remove(log_);
        WriteJob(4, language);
        const std::string caption = CaptionIn(language);
        const auto program = StartProgram();
        const std::string ready = ReadWindow(caption);
        const auto [width, height] = OuterSize(ready);
        EXPECT_LE(width, 1024) << ready;
        EXPECT_LE(height, 768) << ready;
        EXPECT_NE(Control(ready, "COM5: "), "") << ready;
        // Stop is off until the line runs: the tab order holds Start alone.
        EXPECT_NE(ready.find("\ntab 201\n"), std::string::npos) << ready;
        Screenshot(language + "-ready");
        // The focus is on Start: Space starts the line.
        ASSERT_TRUE(display_->Keys(caption, {"space"}));
        // The zero timeout makes this a plain question to the simulator; WaitFor does the waiting.
        ASSERT_TRUE(WaitFor([&] { return sims[0]->WaitHandled(3000, 0ms); }));
        Screenshot(language + "-writing");
        // Five rows are the header and one for each of the four ports.
        ASSERT_TRUE(WaitFor([&] { return LogRows() == 5; })) << ReadFileBytes(log_);
        const auto rows = CsvRows(ReadFileBytes(log_));
        // Starts at 1 to pass over the header; column 1 is the port and column 9 the outcome.
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_EQ(rows[i][9], rows[i][1] == "COM8" ? "failed" : "finished") << rows[i][1];
        // COM8 is left out, as its board refuses a page. The address is 0x800 = 2048 bytes above
        // the image's base 0x08000000, so it must hold image bytes 2048 to 4095.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sims[i]->FlashPage(0x08000800), Bytes(image_.begin() + 2048, image_.begin() + 4096));
        // The line ends with its count: Start is enabled again.
        std::string done;
        // Each try runs the probe anew and keeps its report in `done`, which the checks below and
        // the failure message use. 201 is Start and 202 is Stop, which is still visible but
        // disabled.
        ASSERT_TRUE(WaitFor([&] {
            done = ReadWindow(caption);
            return Flags(done, 201) == "11" && Flags(done, 202) == "10";
        })) << done;
        const bool russian = language == "ru";
        EXPECT_NE(Control(done, "COM5: " + std::string(russian ? "Готово" : "Finished")), "") << done;
        EXPECT_NE(Control(done, "COM8: " + std::string(russian ? "Ошибка" : "Failed")), "") << done;
        // Three of four boards finished, 3 / 4 = 75.0 %, written with a decimal comma in Russian.
        EXPECT_NE(Control(done, russian ? "Плат: 4   Готово: 3   Ошибок: 1   Выход годных: 75,0 %"
                                        : "Boards: 4   Finished: 3   Failed: 1   Yield: 75.0 %"),
                  "")
            << done;
        Screenshot(language + "-finished");
        Close(caption);
        const ChildResult run = program->Wait(budget_.Left());
        ASSERT_FALSE(run.TimedOut) << run.Output;
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        // Nothing in the window writes settings or touches the image.
        EXPECT_FALSE(fs::exists(folder_ / "armloader.ini"));
        EXPECT_EQ(ReadFileBytes(folder_ / "board.rom"), std::string(image_.begin(), image_.end()));
    }
}

TEST_F(StationWindowUnderWine, ClosingWhileABoardIsWrittenAsksAndAYesFinishesTheBoard)
{
    Open(XDisplay::Width, XDisplay::Height);
    BootSim sim;
    sim.SetReplyDelay(30);
    const auto link = prefix_.MapPort(FirstPort, sim.SlavePath());
    WriteJob(1, "ru");
    const std::string caption = CaptionIn("ru");
    const auto program = StartProgram();
    // The report is not needed; the call waits until the window is there to take the key.
    ReadWindow(caption);
    ASSERT_TRUE(display_->Keys(caption, {"Return"}));
    // The close must come while the board is being written, or there would be nothing to ask.
    ASSERT_TRUE(WaitFor([&] { return sim.WaitHandled(3000, 0ms); }));
    Close(caption);
    const std::string box = ReadWindow("Confirm");
    EXPECT_NE(box.find("Плата ещё записывается. Дописать её и закрыть окно?"), std::string::npos) << box;
    Screenshot("ru-close-asked");
    // Return presses the default answer, which is Yes.
    EXPECT_TRUE(display_->Keys("Confirm", {"Return"}));
    const ChildResult run = program->Wait(budget_.Left());
    ASSERT_FALSE(run.TimedOut) << run.Output;
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    // Read only after the program has ended, when the board's row must be there.
    const auto rows = CsvRows(ReadFileBytes(log_));
    // The header and one board; an ASSERT, because rows[1] is read next.
    ASSERT_EQ(rows.size(), 2u) << ReadFileBytes(log_);
    EXPECT_EQ(rows[1][9], "finished");
    EXPECT_EQ(sim.FlashPage(0x08000800), Bytes(image_.begin() + 2048, image_.begin() + 4096));
}

TEST_F(StationWindowUnderWine, EightTilesFit1280x800InEitherLanguage)
{
    Open(1280, 800);
    for (const std::string language : {"ru", "en"}) {
        SCOPED_TRACE(language);
        // Eight ports, COM5 to COM12, with no board mapped to them: the line is not started here,
        // only the size of the window counts.
        WriteJob(8, language);
        const auto program = StartProgram();
        const std::string window = ReadWindow(CaptionIn(language));
        const auto [width, height] = OuterSize(window);
        // Catches a report without a size, whose zeros would pass the two limits below.
        EXPECT_GT(width, 0);
        EXPECT_LE(width, 1280) << window;
        EXPECT_LE(height, 800) << window;
        Screenshot(language + "-eight");
        Close(CaptionIn(language));
        EXPECT_EQ(program->Wait(budget_.Left()).ExitCode, 0);
    }
}

// A pulled adapter marks its own tile while the other port loads on; Stop, where the focus went
// when the line started, ends the line from the keyboard.
TEST_F(StationWindowUnderWine, APulledAdapterMarksItsTileAndStopEndsTheLine)
{
    Open(XDisplay::Width, XDisplay::Height);
    BootSim first, second;
    first.SwapBoardAfterFinish(300ms);
    second.HangUpAtFinish(true);
    const auto com5 = prefix_.MapPort(FirstPort, first.SlavePath());
    const auto com6 = prefix_.MapPort(FirstPort + 1, second.SlavePath());
    // The empty third argument leaves the Count line out, so the line goes on from board to board
    // until Stop.
    WriteJob(2, "en", "");
    const std::string caption = CaptionIn("en");
    const auto program = StartProgram();
    ReadWindow(caption);
    ASSERT_TRUE(display_->Keys(caption, {"space"}));
    std::string window;
    // Both must hold in one try: COM6 has lost its adapter, and COM5 has gone on to at least its
    // third board.
    ASSERT_TRUE(WaitFor([&] {
        window = ReadWindow(caption);
        return Control(window, "COM6: No adapter") != "" && first.Boards() >= 3;
    })) << window;
    Screenshot("en-adapter-gone");
    // The same key that started the line now presses Stop, because the focus has moved there.
    ASSERT_TRUE(display_->Keys(caption, {"space"}));
    ASSERT_TRUE(WaitFor([&] {
        window = ReadWindow(caption);
        return Flags(window, 201) == "11";
    })) << window;
    EXPECT_NE(Control(window, "COM5: Finished"), "") << window;
    Screenshot("en-stopped");
    Close(caption);
    EXPECT_EQ(program->Wait(budget_.Left()).ExitCode, 0);
}

// A job that cannot run shows its box and the line never starts: no port is opened.
TEST_F(StationWindowUnderWine, AnImageOfAnotherHashOrABadJobShowsABoxAndOpensNoPort)
{
    Open(XDisplay::Width, XDisplay::Height);
    BootSim sim;
    const auto com5 = prefix_.MapPort(FirstPort, sim.SlavePath());
    // 64 hex digits are the right length for a SHA-256, so the job reads well and only the
    // comparison with the image fails.
    WriteJob(1, "ru", "Count=1\r\n", std::string(64, 'a'));
    auto program = StartProgram();
    std::string box = ReadWindow("Error");
    EXPECT_NE(box.find(std::string(64, 'a')), std::string::npos) << box;
    Screenshot("ru-wrong-hash");
    EXPECT_TRUE(display_->Keys("Error", {"Return"}));
    // The exit codes tell the two failures apart: 1 for an image that does not match, 2 below for
    // a job that cannot be used.
    EXPECT_EQ(program->Wait(budget_.Left()).ExitCode, 1);

    // Replaces the job with one that has a name but neither image nor ports; the box must name the
    // job file.
    WriteFileBytes(job_, "[Job]\r\nName=Line\r\n");
    program = StartProgram();
    box = ReadWindow("Error");
    EXPECT_NE(box.find("line.armjob"), std::string::npos) << box;
    Screenshot("ru-bad-job");
    EXPECT_TRUE(display_->Keys("Error", {"Return"}));
    EXPECT_EQ(program->Wait(budget_.Left()).ExitCode, 2);
    // Asked after both runs, so it covers the wrong hash and the bad job alike.
    EXPECT_FALSE(sim.WaitHandled(1, 0ms));
}

} // namespace
