/*
 * Runs the real command-line loader against a simulated bootloader whose pseudo-terminal is served
 * over TCP by ser2net, so bytes pass from the child process through the server to the simulator
 * and back. The fixture starts the server on the simulator's slave path, and one time budget
 * bounds the server start and the child runs of a case. Tests judge a run from outside: exit code,
 * printed text, trace and log files, and what the simulator holds in flash or has logged. Where
 * the server must disappear mid-run, the test starts the child, waits for a given command in the
 * simulator's log, and then kills the server.
 */
#include "link/bootloader_commands.h"
#include "link/rs_link.h"
#include "sim/boot_sim.h"
#include "tests/support/case_budget.h"
#include "tests/support/child_process.h"
#include "tests/support/missing_part.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/ser2net_server.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr uint32_t BaseAddress = 0x08000000;

// The trailer is appended after the body, so the image is longer than bodySize. A body of whole
// pages puts the trailer past the last full page, while a body 7 bytes short of a page boundary
// leaves room for it inside the last page.
Bytes MakeImage(size_t bodySize, uint8_t fill)
{
    Bytes image(bodySize, fill);
    // Type 1 and version 0x0100 come back in the text the loader prints for a board, which the
    // reconnect test matches.
    const Bytes trailer = RomTrailer(1, 0x0100, BaseAddress);
    image.insert(image.end(), trailer.begin(), trailer.end());
    return image;
}

// Copies the test's own environment for the child; the array ends with a null pointer, which stops
// the loop.
std::vector<std::string> Environment()
{
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e)
        all.emplace_back(*e);
    return all;
}

// armloader-cli and bootsim behind the system's ser2net on 127.0.0.1.
class NetworkPortCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Ser2netServer::Installed())
            SKIP_OR_FAIL_MISSING("ser2net is not installed (scripts/install-deps)");
        server = std::make_unique<Ser2netServer>(folder, sim.SlavePath(), budget.Left());
        ASSERT_TRUE(server->Running()) << "ser2net did not start";
    }

    // The file name is fixed, so a second call in the same test overwrites the first image. Write
    // a new one only when no running child still needs the old.
    std::string WriteImage(const Bytes& image)
    {
        const fs::path path = folder / "firmware.rom";
        WriteFileBytes(path, std::string(image.begin(), image.end()));
        return path.string();
    }

    // Returns while the child is still running, so a test can act on the server in the middle of a
    // download. The program path goes first, as argument zero.
    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args, const fs::path& program = ARMLOADER_CLI)
    {
        std::vector<std::string> all = {program.string()};
        all.insert(all.end(), args.begin(), args.end());
        return std::make_unique<ChildProcess>(all, Environment());
    }

    ChildResult Run(const std::vector<std::string>& args, const fs::path& program = ARMLOADER_CLI)
    {
        // Waits for what is left of the case's budget, so several runs in one test share a single
        // limit instead of getting a fresh one each.
        return Start(args, program)->Wait(budget.Left());
    }

    // Declaration order matters: members are destroyed in reverse, so the server goes before the
    // folder and the simulator it was started with.
    const CaseBudget budget;
    BootSim sim;
    TempFolder folder;
    std::unique_ptr<Ser2netServer> server;
};

// Pages of 0xFF: every data byte travels doubled both ways, the echo included.
TEST_F(NetworkPortCliTest, A244DownloadOverRfc2217WritesEveryPageAndTracesTheNegotiation)
{
    const Bytes image = MakeImage(2 * 2048, 0xFF);
    const fs::path trace = folder / "trace.txt";

    const ChildResult r = Run({"--device", server->Rfc2217Url(), "--trace", trace.string(), WriteImage(image)});

    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_THAT(r.Output, HasSubstr("Загрузка окончена."));
    // Compares the second page, image offsets 2048 to 4095. The trailer starts at 4096 and is
    // outside the comparison.
    EXPECT_EQ(sim.FlashPage(BaseAddress + 2048), Bytes(image.begin() + 2048, image.begin() + 4096));
    const std::string text = ReadFileBytes(trace);
    for (const char* line : {"connected to 127.0.0.1:", "telnet asked: WILL COM-PORT-OPTION",
                             "telnet server: DO COM-PORT-OPTION", "rfc2217 asked: SET-BAUDRATE 19200",
                             "rfc2217 server: SET-BAUDRATE 19200", "ms measured at connection; "})
        EXPECT_THAT(text, HasSubstr(line));
}

// 8 MHz gives the 240 bootloader 5208 baud, a rate outside every table: it must reach the line.
TEST_F(NetworkPortCliTest, The240sComputedRateReachesThePseudoTerminalBehindTheServer)
{
    const Bytes image = MakeImage(2 * 256 - 7, 0x5A);
    std::atomic<bool> done = false;
    std::set<uint32_t> rates;
    // The rate is sampled during the run, because a look afterwards could miss one used for just
    // part of it. The set is touched by this thread alone until the join, so it needs no lock.
    std::thread watch([&] {
        while (!done) {
            rates.insert(sim.LineRate());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const ChildResult r = Run({"--device", server->Rfc2217Url(), "--variant", "240", "--clock", "8000000", "--type",
                               "663", "--check-type", WriteImage(image)});
    // The flag must be set before the join, or the loop would never end, and the set may be read
    // only after it.
    done = true;
    watch.join();

    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(rates.count(5208)) << testing::PrintToString(rates);
    // Here the comparison runs to the end of the image, trailer included: the 505-byte body leaves
    // the last 7 bytes of the second 256-byte page for it. The page is looked up at plain 256,
    // without BaseAddress.
    EXPECT_EQ(sim.FlashPage(256), Bytes(image.begin() + 256, image.end()));
}

TEST_F(NetworkPortCliTest, ARawSocketDownloadRunsAtTheServersRateAndSaysSoOnce)
{
    // 0xFF is the byte telnet escapes by doubling. On a raw socket it must travel single, so a
    // client that still doubled it would spoil the page compared below.
    const Bytes image = MakeImage(2048, 0xFF);

    const ChildResult r = Run({"--device", server->RawUrl(), WriteImage(image)});

    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    const std::string said = "передаёт байты как есть: скорость и формат байта задаёт сервер";
    const size_t first = r.Output.find(said);
    // Stops here if the text is missing, since npos + 1 wraps to 0 and the search for a second
    // occurrence would mean nothing.
    ASSERT_NE(first, std::string::npos) << r.Output;
    EXPECT_EQ(r.Output.find(said, first + 1), std::string::npos);
    EXPECT_EQ(sim.FlashPage(BaseAddress), Bytes(image.begin(), image.begin() + 2048));
}

TEST_F(NetworkPortCliTest, APortsEntryWithAUrlIsListedWithItsAddressAndDownloadsThrough)
{
    // The program is copied into the temporary folder so that it runs beside the settings file
    // written next, not beside the one of the build.
    const fs::path program = folder / "armloader-cli";
    fs::copy_file(ARMLOADER_CLI, program);
    // COM5 is given the URL and Port=5 selects it, which is why the download below needs no
    // --device.
    WriteFileBytes(folder / "armloader.ini", "[Ports]\r\nCOM5=" + server->Rfc2217Url() + "\r\n[RS232]\r\nPort=5\r\n");

    const ChildResult listed = Run({"--list-ports"}, program);
    EXPECT_THAT(listed.Output, HasSubstr("COM5\t" + server->Rfc2217Url() + "\tсетевой порт RFC 2217, сервер 127.0.0.1:" +
                                         std::to_string(server->TelnetPort())));
    const ChildResult r = Run({WriteImage(MakeImage(2048, 0x11))}, program);

    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(sim.FlashPage(BaseAddress).has_value());
}

TEST_F(NetworkPortCliTest, AServerKilledUnderThePagesIsALostPortAtOnce)
{
    const std::string log = (folder / "line.csv").string();
    // 64 pages leave plenty still to send when the server is killed after the first page command.
    auto cli = Start({"--device", server->Rfc2217Url(), "--log", log, WriteImage(MakeImage(64 * 2048, 0x33))});
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, budget.Left()));
    server->Kill();
    const ChildResult r = cli->Wait(budget.Left());

    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_THAT(r.Output, HasSubstr("Порт " + server->Rfc2217Url() + " пропал"));
    // A lost port must not be reported as a board that does not answer.
    EXPECT_THAT(r.Output, Not(HasSubstr(Text(NoLinkMessage))));
    EXPECT_THAT(ReadFileBytes(log), HasSubstr(",port-lost,"));
}

// The server goes between two boards and comes back on its port: the station finds nobody there,
// connects again once it answers and writes the next board, with its row.
TEST_F(NetworkPortCliTest, AServerGoneBetweenBoardsIsConnectedAgainAndTheNextBoardWritten)
{
    const std::string log = (folder / "line.csv").string();
    const fs::path trace = folder / "trace.txt";
    const Bytes image = MakeImage(2048, 0x44);
    // With no delay, the second board is already in place while the server is away, so the station
    // is held up by the port alone.
    sim.SwapBoardAfterFinish(std::chrono::milliseconds(0));
    auto cli = Start({"--device", server->Rfc2217Url(), "--repeat", "--count", "2", "--log", log, "--trace",
                      trace.string(), WriteImage(image)});
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdFinish, 1, budget.Left()));
    server->Kill();
    // Back only once a connection has been refused.
    const std::string refused = "-- connect 127.0.0.1:" + std::to_string(server->TelnetPort()) + ": ";
    while (ReadFileBytes(trace).find(refused) == std::string::npos) {
        ASSERT_GT(budget.Left().count(), 0) << "no connection was tried while the server was away";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(server->Restart(budget.Left())) << "ser2net did not start again";
    const ChildResult r = cli->Wait(budget.Left());

    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_THAT(r.Output, HasSubstr("Порт " + server->Rfc2217Url() + " недоступен"));
    EXPECT_THAT(r.Output, HasSubstr("Порт " + server->Rfc2217Url() + " снова на месте."));
    EXPECT_THAT(r.Output, HasSubstr("Плата 2: тип 1, версия 0x0100, окончена, 1 страница"));
    EXPECT_EQ(sim.Boards(), 2);
    EXPECT_EQ(sim.FlashPage(BaseAddress), Bytes(image.begin(), image.begin() + 2048));
    const std::string rows = ReadFileBytes(log);
    size_t finished = 0;
    // Counts the rows by their field with both commas, stepping one past each match; two boards
    // must give two.
    for (size_t at = rows.find(",finished,"); at != std::string::npos; at = rows.find(",finished,", at + 1))
        ++finished;
    EXPECT_EQ(finished, 2u) << rows;
}

// Every variant: one that waits on through a port that did not open would wait for nothing.
TEST_F(NetworkPortCliTest, NothingListeningAndAPortInUseAreToldWithTheAddress)
{
    const std::string nobody = "rfc2217://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    // This connection occupies the server's port and must stay open until the loop is over, or the
    // in-use case would get through.
    const int other = ConnectLoopback(server->TelnetPort());
    ASSERT_GE(other, 0);
    const std::string refused = nobody + ": сервер не принял соединение: в соединении отказано.";
    // The server's words come before it closes, unless its close resets the connection first and
    // takes them along: either way the connection closed by the server is told.
    const std::string inUse = "сервер закрыл соединение";
    // Each variant with an image it takes: whole pages, the trailer inside the last one where it has to be.
    const struct {
        std::vector<std::string> Args;
        size_t Body;
    } variants[] = {
        {{}, 2048},
        {{"--variant", "240", "--clock", "8000000"}, 2 * 256 - 7},
        {{"--variant", "241"}, 2 * 1536 - 7},
        {{"--variant", "252"}, 4096},
    };
    for (const auto& v : variants) {
        // One image serves the three addresses tried with this variant, twelve runs in total.
        const std::string image = WriteImage(MakeImage(v.Body, 0));
        // The third address has no port number, so it must fail on parsing, before any connection.
        for (const auto& [url, message] : {std::pair{nobody, refused}, std::pair{server->Rfc2217Url(), inUse},
                                           std::pair{std::string("rfc2217://127.0.0.1"), std::string("адрес не разобран")}}) {
            SCOPED_TRACE(url + " " + testing::PrintToString(v.Args));
            std::vector<std::string> args = {"--device", url, "--wait-seconds", "5"};
            args.insert(args.end(), v.Args.begin(), v.Args.end());
            args.push_back(image);
            const ChildResult r = Run(args);
            EXPECT_EQ(r.ExitCode, 1);
            EXPECT_THAT(r.Output, HasSubstr(message));
            // The advice follows: the server, or the address, never the board's connector.
            EXPECT_THAT(r.Output, Not(HasSubstr("разъём")));
        }
    }
    close(other);
    // Checked after the whole loop: none of the runs may have sent a piece of the image to the
    // board.
    EXPECT_EQ(sim.Log().Count(cmdLoadPiece), 0u);
}

} // namespace
