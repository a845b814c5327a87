/*
 * Runs downloads against simulated boards on pseudo-terminals and checks that slots working at
 * once stay apart. One test calls RunDownload on two threads inside this process; the others start
 * the built command-line tool and judge it by exit code, output, CSV log and the pages left in
 * each board's flash. The fixture supplies boards, a temporary folder and a time budget, and its
 * helpers turn these into arguments and parse the log by port. Where a fault or signal must land
 * mid-write, the test first waits for a write command in the board's log, then acts, then waits
 * for the process to exit.
 */
#include "common/messages.h"
#include "link/downloads/download_request.h"
#include "link/progress_window.h"
#include "link/rs_link.h"
#include "sim/boot_sim.h"
#include "sim/sim_frame.h"
#include "tests/support/case_budget.h"
#include "tests/support/cli_process.h"
#include "tests/support/csv_rows.h"
#include "tests/support/record_text.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <pty.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;
// Page n of a test image lands at BaseAddress + n * 2048, so page 7 is at 0x08003800.
constexpr uint32_t BaseAddress = 0x08000000;

// The size counts the body alone, so multiples of 2048 give whole pages. The default type 1 is
// what makes a board set to type 2 a mismatch.
Bytes MakeImage(size_t bodySize, uint8_t type = 1) { return RomWithBody(bodySize, type); }

// A progress window that keeps what it was told.
struct Told {
    // Guards both fields below while a download thread reports. The test reads PagesDone without
    // it, which is sound only after that thread has been joined.
    std::mutex Lock;
    std::vector<std::string> Labels;
    uint32_t PagesDone = 0;
};

class TellingProgress : public ProgressWindow {
public:
    // Keeps a reference, so the Told must outlive the window. That lets the test read the results
    // after the download has dropped its window.
    explicit TellingProgress(Told& told) : told_(told) {}
    void SetLabel(const std::string& text) override
    {
        std::lock_guard<std::mutex> hold(told_.Lock);
        told_.Labels.push_back(text);
    }
    void ShowGauge(bool) override {}
    void SetProgress(int) override {}
    void ShowCancel(bool) override {}
    bool Cancelled() const override { return false; }
    // Overwrites instead of adding, because the number passed is a running count: after a two-page
    // image it stands at 2.
    void PagesDone(uint32_t done) override
    {
        std::lock_guard<std::mutex> hold(told_.Lock);
        told_.PagesDone = done;
    }

private:
    Told& told_;
};

// One download of its own: a link on a bootsim, with its session's messages, clock and progress.
struct OwnDownload {
    // The session receives addresses of this object's members and a lambda holding this, so the
    // object must stay where it was built. The mutex inside Told already rules out copying and
    // moving it. The members declared after Link exist by the time this body runs, so their
    // addresses can be taken here.
    explicit OwnDownload(BootSim& sim) : Link(new TZr_RS(nullptr, nullptr))
    {
        Link->NamedPort = sim.SlavePath();
        Link->SetPortType(2);
        Link->ReplyTimeout = 100;
        Link->Session.Messages = &Messages;
        Link->Session.Time = &Time;
        Link->Session.Pump = [] {};
        Link->Session.Progress = [this] { return std::make_unique<TellingProgress>(Progress); };
    }
    std::unique_ptr<TZr_RS> Link;
    RecordingMessageBackend Messages;
    SteadyClock Time;
    Told Progress;
    // Starts at a value neither download expects, so a thread that never stored its result fails
    // the test.
    DownloadOutcome Outcome = DownloadOutcome::Error;
};

// Two downloads share a process and a request but differ in their boards: one matches the image,
// the other reports type 2. Anything kept per process instead of per link would show up as the
// wrong error code, message or page count on one side.
TEST(TwoDownloadsInOneProcess, EachKeepsItsOwnCodeMessagesAndProgress)
{
    TempFolder folder;
    const fs::path image = folder / "firmware.rom";
    const Bytes bytes = MakeImage(2 * 2048);
    WriteFileBytes(image, std::string(bytes.begin(), bytes.end()));
    BootSim good, wrong;
    wrong.SetIdentity(244, {2, 0x0100, 663, {}});
    OwnDownload first(good), second(wrong);
    DownloadRequest request;
    request.FileName = image.string();
    request.Options.WaitLimitMs = 10000;
    request.Options.TellsDetails = true;

    // Each thread writes only to its own OwnDownload. The expectations wait until both joins are
    // done, since a failure between them would otherwise be judged on unfinished results.
    std::thread a([&] { first.Outcome = RunDownload(*first.Link, request); });
    std::thread b([&] { second.Outcome = RunDownload(*second.Link, request); });
    a.join();
    b.join();

    EXPECT_EQ(first.Outcome, DownloadOutcome::Finished);
    EXPECT_EQ(first.Link->Session.LastErrorCode(), nullptr);
    EXPECT_EQ(first.Progress.PagesDone, 2u);
    // Checks the second page, bytes 2048 to 4095 of the file, at 0x08000800.
    EXPECT_EQ(good.FlashPage(BaseAddress + 2048), Bytes(bytes.begin() + 2048, bytes.begin() + 4096));
    for (const std::string& text : first.Messages.Texts())
        EXPECT_THAT(text, Not(HasSubstr("тип 2"))) << "the other download's message";

    EXPECT_EQ(second.Outcome, DownloadOutcome::Mismatch);
    ASSERT_NE(second.Link->Session.LastErrorCode(), nullptr);
    EXPECT_STREQ(second.Link->Session.LastErrorCode(), "type-mismatch");
    EXPECT_EQ(second.Progress.PagesDone, 0u);
    // An assertion, not an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(second.Messages.Texts().empty());
    EXPECT_THAT(second.Messages.Texts().back(), HasSubstr("2"));
    // The mismatch has to be found before writing starts, so the first page holds no value.
    EXPECT_FALSE(wrong.FlashPage(BaseAddress).has_value());
}

// The built tool on several bootsims at once.
class StationSlotsTest : public ::testing::Test {
protected:
    // The file name is fixed, so a test works with one image at a time.
    std::string WriteImage(const Bytes& image)
    {
        const fs::path path = folder / "firmware.rom";
        WriteFileBytes(path, std::string(image.begin(), image.end()));
        return path.string();
    }
    // Alternates the two option names so both spellings are exercised: a count of 3 gives --port,
    // --device, --port. The count must not exceed the three boards in sims, as the index is
    // unchecked.
    std::vector<std::string> PortArgs(size_t count)
    {
        std::vector<std::string> args;
        for (size_t i = 0; i < count; ++i) {
            args.push_back(i % 2 ? "--device" : "--port");
            args.push_back(sims[i].SlavePath());
        }
        return args;
    }
    // Blocks until the tool exits. Tests that must act during the run hold a CliProcess
    // themselves.
    CliResult Run(std::vector<std::string> args) { return CliProcess(ARMLOADER_CLI, args, folder, budget).Wait(); }
    // The log's rows by their port column, in order.
    std::map<std::string, std::vector<std::vector<std::string>>> RowsByPort(const std::string& log) const
    {
        std::map<std::string, std::vector<std::vector<std::string>>> byPort;
        const auto rows = CsvRows(ReadFileBytes(log));
        // Starts at 1 to skip the header. A port without rows gets no key, so callers check
        // count() before at(), which throws on a missing key.
        for (size_t i = 1; i < rows.size(); ++i)
            byPort[rows[i][1]].push_back(rows[i]);
        return byPort;
    }

    // One budget covers the whole test: processes and waits for frames draw on the same one,
    // including those in later rounds of a loop.
    const CaseBudget budget;
    std::array<BootSim, 3> sims;
    TempFolder folder;
};

// One slot's fault never reaches another: each port gets its own rows, under its own name, and
// the others load every board.
TEST_F(StationSlotsTest, OneSlotsFaultLeavesTheOthersTheirBoardsAndEveryRowItsPort)
{
    const std::string log = (folder / "line.csv").string();
    const std::string rom = WriteImage(MakeImage(8 * 2048));
    enum class Fault { PulledMidPage, Dead, Mismatched, RemovedMidPage };
    for (const Fault fault : {Fault::PulledMidPage, Fault::Dead, Fault::Mismatched, Fault::RemovedMidPage}) {
        SCOPED_TRACE(static_cast<int>(fault));
        // New boards for each fault, so flash contents and settings from the previous round cannot
        // satisfy this one. The log is removed for the same reason, as the test expects exactly
        // one row per port; remove() accepts a file that does not exist yet.
        std::array<BootSim, 3> fresh;
        fs::remove(log);
        // The middle slot fails, leaving a healthy neighbour on either side.
        BootSim& faulty = fresh[1];
        if (fault == Fault::Dead)
            faulty.SetSilent(true);
        if (fault == Fault::Mismatched)
            faulty.SetIdentity(244, {2, 0x0100, 663, {}});
        std::vector<std::string> args;
        for (BootSim& sim : fresh)
            args.insert(args.end(), {"--port", sim.SlavePath()});
        args.insert(args.end(), {"--wait-seconds", "3", "--log", log, "--json", rom});
        CliProcess cli(ARMLOADER_CLI, args, folder, budget);
        if (fault == Fault::PulledMidPage || fault == Fault::RemovedMidPage) {
            // Waits for the second write command of an eight-page image, so the fault strikes with
            // pages still to go. Both faults share this point and differ in kind: closing the
            // master takes the port away, giving "port-lost", while silence leaves the port open
            // but unanswered, giving "failed".
            ASSERT_TRUE(faulty.Log().WaitForCommand(cmdWritePage, 2, budget.Left()));
            if (fault == Fault::PulledMidPage)
                faulty.CloseMaster();
            else
                faulty.SetSilent(true);
        }
        const CliResult r = cli.Wait();

        EXPECT_EQ(r.ExitCode, fault == Fault::Dead ? 3 : 1) << r.Err;
        const auto byPort = RowsByPort(log);
        for (size_t i = 0; i < fresh.size(); ++i) {
            const std::string port = fresh[i].SlavePath();
            if (i == 1 && fault == Fault::Dead) {
                // Nothing answered: no board to speak of, or a row that says so.
                EXPECT_TRUE(byPort.count(port) == 0 || byPort.at(port)[0][9] == "no-answer");
                continue;
            }
            ASSERT_EQ(byPort.count(port), 1u) << port;
            const auto& rows = byPort.at(port);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0][2], port);  // device path: its own, never another slot's
            // Slots 0 and 2 finish whatever the fault. Slot 1 with a dead board never gets here,
            // having left through the continue above, so the last branch stands for RemovedMidPage
            // alone.
            const std::string expected = i != 1                        ? "finished"
                                         : fault == Fault::Mismatched   ? "mismatch"
                                         : fault == Fault::PulledMidPage ? "port-lost"
                                                                         : "failed";
            EXPECT_EQ(rows[0][9], expected) << port;
            if (i != 1) {
                // Page 7 is the last of the eight, so its presence shows the healthy slots went on
                // to the end after the fault.
                EXPECT_TRUE(fresh[i].FlashPage(BaseAddress + 7 * 2048).has_value());
            }
        }
        EXPECT_THAT(r.Out + r.Err, Not(HasSubstr("COM1")));
        // Every event names its port; the run ends with the whole run's tally.
        std::string line;
        std::istringstream events(r.Out);
        nlohmann::json last;
        while (std::getline(events, line)) {
            // Parsing throws on a line that is not JSON, so standard output must hold nothing
            // else. The variable outlives the loop and ends up with the final line, which the
            // checks below take as the run's tally.
            last = nlohmann::json::parse(line);
            if (last["event"] != "tally") {
                EXPECT_TRUE(last["port"].is_string()) << line;
            }
        }
        EXPECT_EQ(last["event"], "tally");
        EXPECT_TRUE(last["port"].is_null());
        EXPECT_EQ(last["finished"], 2);
    }
}

// Three ports with --count 2 must give two rows per port and six boards in the run's tally. A
// count shared between the slots would stop short of that.
TEST_F(StationSlotsTest, EachPortIsALineOfItsOwnWithItsOwnTallyAndCount)
{
    const std::string log = (folder / "line.csv").string();
    // Each port needs a second board to reach its count of 2, so the simulator swaps one in after
    // the first finishes.
    for (BootSim& sim : sims)
        sim.SwapBoardAfterFinish(std::chrono::milliseconds(200));
    std::vector<std::string> args = PortArgs(3);
    args.insert(args.end(), {"--repeat", "--count", "2", "--log", log, "--json", WriteImage(MakeImage(2048))});

    const CliResult r = Run(args);

    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const auto byPort = RowsByPort(log);
    ASSERT_EQ(byPort.size(), 3u);
    for (const BootSim& sim : sims) {
        ASSERT_EQ(byPort.count(sim.SlavePath()), 1u);
        EXPECT_EQ(byPort.at(sim.SlavePath()).size(), 2u) << "--count is per port";
    }
    // One header, whatever the slots' order.
    const auto rows = CsvRows(ReadFileBytes(log));
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row[0] == "time"; }), 1);
    int portTallies = 0, runTallies = 0;
    std::istringstream events(r.Out);
    for (std::string line; std::getline(events, line);) {
        const auto event = nlohmann::json::parse(line);
        if (event["event"] != "tally")
            continue;
        // A null port marks the tally of the whole run, 3 * 2 = 6 boards; a named port marks that
        // slot's own, 2 boards.
        if (event["port"].is_null()) {
            ++runTallies;
            EXPECT_EQ(event["boards"], 6);
        } else {
            ++portTallies;
            EXPECT_EQ(event["boards"], 2);
        }
    }
    EXPECT_EQ(portTallies, 3);
    EXPECT_EQ(runTallies, 1);
}

// Piped, every line carries its port and nothing is redrawn; on a terminal each slot keeps a line
// of its own, redrawn in place, with the messages above.
TEST_F(StationSlotsTest, APipeGetsPrefixedLinesAndATerminalALineRedrawnPerSlot)
{
    const std::string rom = WriteImage(MakeImage(2 * 2048));
    std::vector<std::string> args = PortArgs(2);
    args.insert(args.end(), {"--wait-seconds", "5", rom});

    const CliResult piped = Run(args);
    EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
    EXPECT_THAT(piped.Out, Not(HasSubstr("\x1b[")));
    std::istringstream lines(piped.Out);
    // Only the closing total, which speaks for both ports, may go without a port prefix.
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("Итог по 2 портам")) {
            EXPECT_TRUE(line.starts_with("[" + sims[0].SlavePath() + "] ") ||
                        line.starts_with("[" + sims[1].SlavePath() + "] "))
                << line;
        }

    int master = -1;
    // The child gets a pseudo-terminal as its standard streams, so the tool sees a terminal where
    // the run above saw a pipe.
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("TERM", "xterm", 1);
        std::vector<char*> argv{const_cast<char*>(ARMLOADER_CLI)};
        for (std::string& a : args)
            argv.push_back(a.data());
        // execv finds the end of the arguments by this null pointer. The other entries point into
        // args, which stays alive and unchanged until the call.
        argv.push_back(nullptr);
        execv(ARMLOADER_CLI, argv.data());
        // Reached only if execv fails. _exit ends the forked copy without running the test
        // program's exit handlers, and 127 then fails the status check in the parent.
        _exit(127);
    }
    std::string screen;
    char buffer[4096];
    for (;;) {
        // Reads to the end before waitpid, since a child blocked on a full terminal buffer would
        // never exit. On Linux the master reports an error, not end of file, once the other side
        // closes, so zero and negative both end the loop.
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        screen.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
    // Each slot's line, drawn in place (the cursor goes up to it), saying the page being written.
    EXPECT_THAT(screen, HasSubstr("\x1b[2A"));
    EXPECT_THAT(screen, HasSubstr(sims[0].SlavePath() + ": запись, стр. 2 из 2 (100%)"));
    EXPECT_THAT(screen, HasSubstr(sims[1].SlavePath() + ": запись, стр. 2 из 2 (100%)"));
    // Messages keep the port prefix on a terminal too, followed here by the escape code for bold
    // green.
    EXPECT_THAT(screen, HasSubstr("[" + sims[1].SlavePath() + "] \x1b[1;32mПлата 1: тип 1, версия 0x0100, окончена"));
}

// The first Ctrl+C (or SIGTERM) lets every board being written finish and stops its slot; each
// board gets its row.
TEST_F(StationSlotsTest, AStopWithABoardOnEverySlotFinishesEachAndRecordsIt)
{
    const std::string log = (folder / "line.csv").string();
    // Sixteen pages leave plenty to write after the signal, so finishing the board is a real part
    // of the run.
    const std::string rom = WriteImage(MakeImage(16 * 2048));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::array<BootSim, 3> fresh;
        fs::remove(log);
        std::vector<std::string> args;
        for (BootSim& sim : fresh)
            args.insert(args.end(), {"--port", sim.SlavePath()});
        args.insert(args.end(), {"--repeat", "--log", log, rom});
        CliProcess cli(ARMLOADER_CLI, args, folder, budget);
        // The signal may go out only when every slot has begun writing; a slot still waiting for
        // its board would have nothing to finish and no row to record.
        for (BootSim& sim : fresh)
            ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, budget.Left()));
        cli.Signal(signal);
        const CliResult r = cli.Wait();

        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_THAT(r.Out, HasSubstr("Ctrl+C: каждый порт дописывает плату"));
        const auto byPort = RowsByPort(log);
        for (BootSim& sim : fresh) {
            ASSERT_EQ(byPort.count(sim.SlavePath()), 1u);
            EXPECT_EQ(byPort.at(sim.SlavePath()).size(), 1u);
            EXPECT_EQ(byPort.at(sim.SlavePath())[0][9], "finished");
            // Page 15, the last one, proves the board was written through after the stop.
            EXPECT_TRUE(sim.FlashPage(BaseAddress + 15 * 2048).has_value());
        }
    }
}

// Names one device in different ways: through a symbolic link, through a COM number mapped in
// armloader.ini, with and without the COM prefix, and as a socket address differing only in the
// host's letter case. Each pair must end with exit code 2.
TEST_F(StationSlotsTest, OneDeviceNamedTwiceIsRefusedBeforeAnythingIsOpened)
{
    const fs::path link = folder / "ttyUSB7";
    fs::create_symlink(sims[0].SlavePath(), link);
    WriteFileBytes(folder / "armloader.ini", "[Ports]\r\nCOM4=" + sims[0].SlavePath() + "\r\n");
    const std::string rom = WriteImage(MakeImage(2048));
    const fs::path program = folder / "armloader-cli";
    // The copy sits beside the armloader.ini written above, which maps COM4 to the first board.
    fs::copy_file(ARMLOADER_CLI, program);
    const std::vector<std::vector<std::string>> twice = {
        {"--port", sims[0].SlavePath(), "--device", link.string()},
        {"--port", "4", "--port", sims[0].SlavePath()},
        {"--port", "COM4", "--port", "4"},
        {"--device", "socket://Example.org:4001", "--port", "socket://example.org:4001"},
    };
    // Takes a copy of each list, because the image path is appended and the table is const.
    for (std::vector<std::string> args : twice) {
        SCOPED_TRACE(testing::PrintToString(args));
        args.push_back(rom);
        const CliResult r = CliProcess(program, args, folder, budget).Wait();
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_THAT(r.Err, HasSubstr("один и тот же порт"));
        // The board's log carries over between rounds, so zero frames means no earlier pair
        // reached it either.
        EXPECT_EQ(sims[0].Log().Frames().size(), 0u);
    }
}

}  // namespace

namespace {

// --identify and --check give each port's answer, without writing anything.
TEST_F(StationSlotsTest, IdentifyAndCheckAnswerForEachPort)
{
    // A board of another type still identifies normally; only --check, which has an image of type
    // 1 to compare with, reports a mismatch.
    sims[1].SetIdentity(244, {2, 0x0100, 663, {}});
    const std::string rom = WriteImage(MakeImage(2048));
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "--check" : "--identify");
        std::vector<std::string> args = PortArgs(3);
        args.insert(args.end(), {check ? "--check" : "--identify", "--wait-seconds", "5", "--json"});
        if (check)
            args.push_back(rom);

        const CliResult r = Run(args);

        EXPECT_EQ(r.ExitCode, check ? 1 : 0) << r.Err;  // --check: the second board is another type
        std::map<std::string, std::string> outcomes;
        std::istringstream events(r.Out);
        for (std::string line; std::getline(events, line);) {
            const auto event = nlohmann::json::parse(line);
            // Keyed by port, so the size check below proves that three different ports answered,
            // not just that three results came.
            if (event["event"] == "result")
                outcomes[event["port"]] = event["outcome"];
        }
        ASSERT_EQ(outcomes.size(), 3u) << r.Out;
        EXPECT_EQ(outcomes[sims[0].SlavePath()], check ? "compatible" : "identified");
        EXPECT_EQ(outcomes[sims[1].SlavePath()], check ? "mismatch" : "identified");
        EXPECT_EQ(outcomes[sims[2].SlavePath()], check ? "compatible" : "identified");
        // Boards start empty, so a first page without a value shows that neither mode wrote it,
        // even on compatible boards.
        for (const BootSim& sim : sims)
            EXPECT_FALSE(sim.FlashPage(BaseAddress).has_value());
    }
}

}  // namespace

namespace {

// A port that never saw a board makes the line's status 3 when every board that came finished;
// a port that cannot be opened makes it 1 and says why in its result.
TEST_F(StationSlotsTest, APortWithoutABoardGivesThreeAndAPortThatWillNotOpenGivesOne)
{
    const std::string rom = WriteImage(MakeImage(2048));
    // The first board finishes its count of 1 while this one stays silent past the two-second
    // wait, which leads to exit code 3 and no "no-answer" result in the output.
    sims[1].SetSilent(true);
    std::vector<std::string> args = PortArgs(2);
    args.insert(args.end(), {"--repeat", "--count", "1", "--wait-seconds", "2", "--json", rom});
    const CliResult silent = Run(args);
    EXPECT_EQ(silent.ExitCode, 3) << silent.Err;
    EXPECT_THAT(silent.Out, Not(HasSubstr("\"outcome\":\"no-answer\"")));

    const std::string missing = (folder / "ttyUSB9").string();
    args = {"--port", sims[0].SlavePath(), "--device", missing, "--wait-seconds", "2", "--json", rom};
    // The run above already loaded this board, so a new one takes its place before the second run.
    sims[0].SwapBoard(std::chrono::milliseconds(0));
    const CliResult unopened = Run(args);
    EXPECT_EQ(unopened.ExitCode, 1) << unopened.Err;
    // Without this flag the test would pass when no result for the missing port appeared, as the
    // checks inside the loop would never run.
    bool told = false;
    std::istringstream events(unopened.Out);
    for (std::string line; std::getline(events, line);) {
        const auto event = nlohmann::json::parse(line);
        if (event["event"] == "result" && event["port"] == missing) {
            told = true;
            EXPECT_EQ(event["code"], "no-such-port");
            EXPECT_THAT(event["message"].get<std::string>(), HasSubstr(missing));
        }
    }
    EXPECT_TRUE(told) << unopened.Out;
}

}  // namespace
