// Production lines left alone: stations sharing one log, board after board on bootsim, each board
// with a fault drawn at random. Whatever happens, every board has one true row.
#include "sim/boot_sim.h"
#include "tests/support/case_budget.h"
#include "tests/support/cli_process.h"
#include "tests/support/csv_rows.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uint32_t BaseAddress = 0x08000000;
constexpr size_t PageSize = 2048;  // the 244's
constexpr size_t Pages = 2;
// Requests other than Identify that a board of the image gets: Erase, each page's pieces and
// WritePage, Finish. A fault placed at one of them may strike anywhere in the board.
constexpr int RequestsPerBoard = 1 + static_cast<int>(Pages) * (8 + 1) + 1;

// A seed from ARMLOADER_LINE_SEED replays a failed line.
uint32_t LineSeed()
{
    if (const char* given = std::getenv("ARMLOADER_LINE_SEED"))
        return static_cast<uint32_t>(std::strtoul(given, nullptr, 0));
    return std::random_device{}();
}

enum class Fault { None, BadChecksum, Stall, Busy, PageRefused, Mismatched, PulledDuring, PulledBetween,
                   RemovedMidBoard, PulledAtFinish };
const char* const FaultNames[] = {"none", "bad checksum", "stall", "busy", "page refused", "mismatched",
                                  "adapter pulled during", "adapter pulled between", "removed mid-board",
                                  "adapter gone at Finish"};

struct PlannedBoard {
    Fault Kind = Fault::None;
    SimBoard Sim;
};

std::vector<PlannedBoard> DrawBoards(std::mt19937& random, int count)
{
    const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<PlannedBoard> boards(count);
    for (PlannedBoard& board : boards) {
        // About a third of the boards are clean; the others share the faults.
        board.Kind = draw(0, 2) == 0 ? Fault::None : static_cast<Fault>(draw(1, 9));
        SimFaults& f = board.Sim.Faults;
        switch (board.Kind) {
        case Fault::None: break;
        case Fault::BadChecksum: f.BadChecksum = draw(1, 4); break;  // past the retries now and then
        case Fault::Stall: f.StallAfter = static_cast<size_t>(draw(1, 6)); f.StallMs = draw(50, 600); break;
        case Fault::Busy: f.Busy = draw(1, 3); break;
        case Fault::PageRefused: {
            const int page = draw(0, static_cast<int>(Pages) - 1);
            for (int attempt = 1, refusals = draw(1, 3); attempt <= refusals; ++attempt)
                f.WriteStatus[{page, attempt}] = {0x01, 0};
            break;
        }
        case Fault::Mismatched: board.Sim.Identity = SimIdentity{.McuType = 2}; break;
        case Fault::PulledDuring: f.HangUpAtRequest = draw(1, RequestsPerBoard - 1); break;
        case Fault::PulledBetween: f.HangUpWhenOut = true; break;
        case Fault::RemovedMidBoard: f.RemoveAtRequest = draw(1, RequestsPerBoard - 1); break;
        case Fault::PulledAtFinish: f.HangUpAtFinish = true; break;
        }
    }
    return boards;
}

Bytes MakeImage()
{
    Bytes image(Pages * PageSize);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    const Bytes trailer = RomTrailer(1, 0x0100, BaseAddress);
    image.insert(image.end(), trailer.begin(), trailer.end());
    return image;
}

size_t OpenDescriptors(pid_t pid)
{
    std::error_code error;
    size_t count = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

size_t JournalsIn(const fs::path& folder)
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().extension() == ".journal";
    return count;
}

// One station's adapter and its technician: bootsim behind a link that the station opens as its
// device. The technician heeds the station: takes a board out when it says so, and plugs a pulled
// adapter back in (a fresh bootsim behind the same link, going on with the boards not yet put in)
// once it says that it waits for it.
class Adapter {
public:
    // prefixed: the station drives several ports, and its lines for this one begin "[link] ".
    Adapter(fs::path link, fs::path stationOutput, std::vector<PlannedBoard> plan, bool prefixed)
        : link_(std::move(link)), stationOutput_(std::move(stationOutput)), plan_(std::move(plan)),
          prefix_(prefixed ? "[" + link_.string() + "] " : "")
    {
        PlugIn();
    }

    const fs::path& Link() const { return link_; }

    // Does what the station has asked for since the last look; drops the frames seen so far,
    // which nobody reads.
    void Tend()
    {
        std::error_code error;
        const std::string said = fs::exists(stationOutput_, error) ? ReadFileBytes(stationOutput_) : "";
        const size_t takeOuts = Count(said, TakeOutPrompt);
        const size_t waits = Count(said, AdapterWait);
        if (sim_ && sim_->Closed()) {
            Retire();
            fs::remove(link_);
        }
        // A board on an adapter that has gone went with it. Every request is heeded before the
        // adapter comes back, with the next board on it.
        if (sim_ && takeOuts > takenOut_)
            sim_->SwapBoard(0ms);
        takenOut_ = takeOuts;
        if (!sim_ && waits > replugs_) {
            PlugIn();
            ++replugs_;
        }
        if (sim_)
            sim_->Log().TakeAll();
    }

    // Every board that went through, in order, with the fault planned for it.
    std::vector<std::pair<SimBoardRecord, Fault>> Boards()
    {
        Retire();
        std::vector<std::pair<SimBoardRecord, Fault>> boards;
        for (size_t i = 0; i < seen_.size(); ++i)
            boards.emplace_back(seen_[i], i < plan_.size() ? plan_[i].Kind : Fault::None);
        return boards;
    }
    size_t Replugs() const { return replugs_; }

private:
    void Retire()
    {
        if (!sim_)
            return;
        const auto boards = sim_->LineBoards();
        seen_.insert(seen_.end(), boards.begin(), boards.end());
        sim_.reset();
    }

    void PlugIn()
    {
        sim_ = std::make_unique<BootSim>();
        std::vector<SimBoard> rest;
        for (size_t i = seen_.size(); i < plan_.size(); ++i)
            rest.push_back(plan_[i].Sim);
        sim_->RunLine(std::move(rest));
        // A finished board is taken out at once; the others when the station asks for it.
        sim_->SwapBoardAfterFinish(0ms);
        // Put in whole: the station never finds a link to nothing.
        const fs::path next = link_.string() + ".next";
        fs::remove(next);
        fs::create_symlink(sim_->SlavePath(), next);
        fs::rename(next, link_);
    }

    // The station's lines for this adapter that say what.
    size_t Count(const std::string& text, const std::string& what) const
    {
        size_t count = 0;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string_view line(text.data() + start, end - start);
            if (line.starts_with(prefix_) && line.find(what) != std::string_view::npos)
                ++count;
            start = end + 1;
        }
        return count;
    }

    static constexpr const char* TakeOutPrompt = "Снимите плату и подключите следующую";
    static constexpr const char* AdapterWait = "недоступен: жду, когда адаптер вернётся";

    fs::path link_;
    fs::path stationOutput_;
    std::vector<PlannedBoard> plan_;
    std::unique_ptr<BootSim> sim_;
    std::vector<SimBoardRecord> seen_;
    std::string prefix_;
    size_t replugs_ = 0;
    size_t takenOut_ = 0;
};

// How a line is laid out: stations (processes) sharing one log, each driving its ports.
struct LineShape {
    int Stations;
    int PortsPerStation;
    int BoardsPerPort;
};

void RunLineWithRandomFaults(const LineShape& shape)
{
    const uint32_t seed = LineSeed();
    std::cout << "line seed " << seed << " (ARMLOADER_LINE_SEED=" << seed << " replays it)" << std::endl;
    SCOPED_TRACE("ARMLOADER_LINE_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    const CaseBudget budget(std::chrono::seconds(400));
    TempFolder shared;
    const Bytes image = MakeImage();
    const fs::path imagePath = shared / "firmware.rom";
    WriteFileBytes(imagePath, std::string(image.begin(), image.end()));
    const fs::path log = shared / "line.csv";
    const int ports = shape.Stations * shape.PortsPerStation;
    const bool prefixed = shape.PortsPerStation > 1;

    std::vector<std::unique_ptr<TempFolder>> folders;
    std::vector<std::unique_ptr<Adapter>> adapters;  // by port, station by station
    std::vector<std::unique_ptr<CliProcess>> stations;
    for (int s = 0; s < shape.Stations; ++s) {
        folders.push_back(std::make_unique<TempFolder>());
        std::vector<std::string> args;
        for (int p = 0; p < shape.PortsPerStation; ++p) {
            const fs::path link = *folders.back() / ("ttyUSB" + std::to_string(p));
            adapters.push_back(std::make_unique<Adapter>(link, *folders.back() / "out.txt",
                                                         DrawBoards(random, shape.BoardsPerPort), prefixed));
            args.insert(args.end(), {p % 2 ? "--port" : "--device", link.string()});
        }
        args.insert(args.end(), {"--repeat", "--count", std::to_string(shape.BoardsPerPort), "--log", log.string(),
                                 imagePath.string()});
        stations.push_back(std::make_unique<CliProcess>(ARMLOADER_CLI, args, *folders.back(), budget));
    }

    // Tends the adapters while the stations run, and counts what each station holds open once its
    // line is under way and near its end.
    std::atomic<bool> done = false;
    // The most a station holds early on, and the least it holds near the end: a descriptor open for
    // a moment (a journal being updated, a port being reopened) is no growth, while one kept per
    // board would raise even the least.
    std::vector<size_t> earlyDescriptors(shape.Stations), lateDescriptors(shape.Stations, SIZE_MAX);
    size_t mostJournals = 0;
    const size_t allBoards = static_cast<size_t>(ports * shape.BoardsPerPort);
    std::thread tending([&] {
        while (!done) {
            size_t rows = 0;
            std::error_code error;
            if (fs::exists(log, error))
                rows = CsvRows(ReadFileBytes(log)).size();
            for (auto& adapter : adapters)
                adapter->Tend();
            for (int s = 0; s < shape.Stations; ++s) {
                const size_t open = OpenDescriptors(stations[s]->Pid());
                if (rows > 10 && rows < 40)
                    earlyDescriptors[s] = std::max(earlyDescriptors[s], open);
                // A station that has ended holds nothing: that says nothing of its line.
                if (open > 0 && rows + 40 > allBoards)
                    lateDescriptors[s] = std::min(lateDescriptors[s], open);
            }
            mostJournals = std::max(mostJournals, JournalsIn(shared.Path()));
            std::this_thread::sleep_for(20ms);
        }
    });
    std::vector<CliResult> results;
    for (auto& station : stations)
        results.push_back(station->Wait());
    done = true;
    tending.join();

    const auto rows = CsvRows(ReadFileBytes(log));
    ASSERT_FALSE(rows.empty());
    std::map<std::string, int> outcomes;
    for (int s = 0; s < shape.Stations; ++s)
        EXPECT_EQ(results[s].ExitCode, 1) << results[s].Err;  // some boards failed
    for (int a = 0; a < ports; ++a) {
        const int s = a / shape.PortsPerStation;
        SCOPED_TRACE("station " + std::to_string(s + 1) + ", port " + adapters[a]->Link().string());
        std::vector<std::vector<std::string>> own;
        for (size_t i = 1; i < rows.size(); ++i)
            if (rows[i].size() > 1 && rows[i][1] == adapters[a]->Link().string())
                own.push_back(rows[i]);
        const auto boards = adapters[a]->Boards();
        // Every board put in got an answer; only the last one after the count may be waiting.
        size_t touched = 0;
        while (touched < boards.size() && boards[touched].first.Answered)
            ++touched;
        EXPECT_EQ(touched, static_cast<size_t>(shape.BoardsPerPort));
        if (own.size() != touched) {
            std::string sequence;
            for (size_t i = 0; i < std::max(own.size(), boards.size()); ++i)
                sequence += std::to_string(i + 1) + ": " +
                            (i < boards.size() ? FaultNames[static_cast<int>(boards[i].second)] +
                                                     std::string(boards[i].first.Answered ? " answered" : "") +
                                                     " " + std::to_string(boards[i].first.Flash.Pages().size())
                                               : "-") +
                            " / " +
                            (i < own.size() ? own[i][9] + " " + own[i][8] + " " + own[i][10] : "-") + "\n";
            ADD_FAILURE() << "rows and boards differ in number:\n" << sequence << results[s].Out;
            continue;
        }
        for (size_t i = 0; i < touched; ++i) {
            const auto& [board, fault] = boards[i];
            const auto& row = own[i];
            SCOPED_TRACE("board " + std::to_string(i + 1) + ", " + FaultNames[static_cast<int>(fault)]);
            ASSERT_EQ(row.size(), 14u);
            // The row is the port's own: no other slot's device.
            EXPECT_EQ(row[2], adapters[a]->Link().string());
            const std::string& outcome = row[9];
            ++outcomes[outcome];
            EXPECT_NE(outcome, "interrupted");
            const bool whole = board.Flash.Read(BaseAddress, Pages * PageSize) == Bytes(image.begin(), image.end() - 7) &&
                               board.Flash.Pages().size() == Pages;
            if (outcome == "finished") {
                EXPECT_TRUE(whole) << "a board called finished holds another flash";
            }
            if (fault == Fault::Mismatched) {
                EXPECT_EQ(outcome, "mismatch");
            }
            if (fault == Fault::PulledDuring || fault == Fault::RemovedMidBoard) {
                EXPECT_NE(outcome, "finished");
            }
        }
        std::cout << "port " << a + 1 << ": " << touched << " boards, " << adapters[a]->Replugs()
                  << " adapters plugged back" << std::endl;
    }
    for (int s = 0; s < shape.Stations; ++s) {
        SCOPED_TRACE("station " + std::to_string(s + 1));
        std::cout << "station " << s + 1 << ": descriptors " << earlyDescriptors[s] << " early, "
                  << lateDescriptors[s] << " late" << std::endl;
        // Nothing the station holds grows with the line: descriptors stay what they were early on.
        EXPECT_GT(earlyDescriptors[s], 0u);
        EXPECT_NE(lateDescriptors[s], SIZE_MAX) << "the station was never seen near the end of its line";
        EXPECT_LE(lateDescriptors[s], earlyDescriptors[s]);
    }
    for (const auto& [outcome, count] : outcomes)
        std::cout << outcome << ": " << count << std::endl;
    EXPECT_EQ(rows.size(), 1u + allBoards);
    // A journal at most per port at any time, none once the line is done.
    EXPECT_LE(mostJournals, static_cast<size_t>(ports));
    EXPECT_EQ(JournalsIn(shared.Path()), 0u);
}

TEST(UnattendedLineTest, EveryBoardOfALineWithRandomFaultsHasOneTrueRowAndTheStationsKeepNoMore)
{
    RunLineWithRandomFaults({.Stations = 2, .PortsPerStation = 1, .BoardsPerPort = 125});
}

// One station, four ports: a fault on one port reaches no other's rows.
TEST(UnattendedLineTest, FourPortsOfOneStationWithRandomFaultsEachGiveEveryBoardOneTrueRow)
{
    RunLineWithRandomFaults({.Stations = 1, .PortsPerStation = 4, .BoardsPerPort = 60});
}

}  // namespace
