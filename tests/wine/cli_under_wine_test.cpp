#include <gtest/gtest.h>

#include "sim/boot_sim.h"
#include "tests/support/case_budget.h"
#include "tests/support/missing_part.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/ser2net_server.h"
#include "tests/support/temp_folder.h"
#include "tests/wine/wine_prefix.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <locale.h>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The Windows build of armloader-cli under Wine: its Win32 serial calls on a COM port of the
// prefix that leads to a pseudo-terminal, with bootsim (echo on) at the other end.
namespace {

using namespace std::chrono_literals;

constexpr uint8_t McuType = 1;         // what bootsim's Identify tells by default
constexpr uint16_t Version = 0x0100;
constexpr uint32_t BaseAddress = 0x08004000;
constexpr size_t PageSize = 2048;

// Whole pages of varied bytes, the last seven of which are the trailer.
std::vector<uint8_t> RomImage(size_t pages)
{
    std::vector<uint8_t> rom(pages * PageSize);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const std::vector<uint8_t> trailer = RomTrailer(McuType, Version, BaseAddress);
    std::copy(trailer.begin(), trailer.end(), rom.end() - trailer.size());
    return rom;
}

class CliUnderWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!prefix_.Unusable().empty())
            SKIP_OR_FAIL_MISSING(prefix_.Unusable());
    }

    std::string WriteRom(const std::vector<uint8_t>& rom)
    {
        const auto path = folder_ / "firmware.rom";
        WriteFileBytes(path, std::string(rom.begin(), rom.end()));
        return WinePrefix::WindowsPath(path);
    }

    ChildResult Run(const std::vector<std::string>& args) { return prefix_.StartCli(args)->Wait(budget_.Left()); }

    // The zip's production station, from the tree, beside a copy of the program: started by cmd
    // with its ports as one argument, until the log holds `boards` finished rows. A station runs
    // until Ctrl+C, which cmd keeps to itself under Wine: the line is ended from outside once the
    // rows are in. The log's rows, then what the station printed.
    std::pair<std::string, std::string> RunStation(const std::string& ports, const std::string& rom,
                                                   size_t boards)
    {
        const std::filesystem::path station = folder_ / "station";
        std::filesystem::create_directory(station);
        std::filesystem::copy_file(prefix_.Cli(), station / "armloader-cli.exe");
        std::filesystem::copy_file(ARMLOADER_STATION_CMD, station / "station.cmd");
        const auto log = folder_ / "boards.csv";
        const auto cli = prefix_.Start("cmd",
                                       {"/c", WinePrefix::WindowsPath(station / "station.cmd"), ports, rom,
                                        WinePrefix::WindowsPath(log)},
                                       "");
        // A row is written as its board ends, before its port waits for the next one.
        const auto rows = [&log] {
            return std::filesystem::exists(log) ? ReadFileBytes(log) : std::string();
        };
        const auto finished = [&rows] {
            const std::string written = rows();
            size_t count = 0;
            for (size_t at = written.find(",finished,"); at != std::string::npos;
                 at = written.find(",finished,", at + 1))
                ++count;
            return count;
        };
        const auto deadline = std::chrono::steady_clock::now() + budget_.Left();
        while (finished() < boards && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        const ChildResult run = cli->Wait(0s);
        prefix_.EndServer();
        return {rows(), run.Output};
    }

    CaseBudget budget_;
    WinePrefix prefix_;
    TempFolder folder_;
};

// COM12 also shows that two-digit numbers reach their device ("\\?\COM12", not "COM12"), and
// that a bare "COM12" given as the device is opened as "\\.\COM12".
TEST_F(CliUnderWine, WholeDownloadWithEchoLeavesTheImageInFlash)
{
    BootSim sim;
    const auto port = prefix_.MapPort(12, sim.SlavePath());
    const std::vector<uint8_t> rom = RomImage(3);
    const struct {
        std::vector<std::string> Port;
        std::string Shown;
    } cases[] = {{{"--port", "12"}, "COM12: \\\\?\\COM12"}, {{"--device", "COM12"}, "Порт: COM12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown);
        std::vector<std::string> args = c.Port;
        args.insert(args.end(), {"--wait-seconds", "20", WriteRom(rom)});

        const ChildResult run = Run(args);

        ASSERT_FALSE(run.TimedOut) << run.Output;
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_NE(run.Output.find(c.Shown), std::string::npos) << run.Output;
        EXPECT_NE(run.Output.find("Загрузка окончена."), std::string::npos) << run.Output;
        const std::vector<uint8_t> flash = sim.ReadFlash(BaseAddress, rom.size());
        EXPECT_TRUE(flash == rom) << "flash differs from the image at offset "
                                  << std::mismatch(flash.begin(), flash.end(), rom.begin()).first - flash.begin();
    }
}

// The Windows build drives several COM ports at once, one thread and one board each, and tells
// every line with its port.
TEST_F(CliUnderWine, SeveralPortsAreLoadedAtOnceEachWithItsOwnRow)
{
    BootSim first, second, mismatched;
    mismatched.SetIdentity(244, {2, Version, 663, {}});
    const auto a = prefix_.MapPort(3, first.SlavePath());
    const auto b = prefix_.MapPort(4, second.SlavePath());
    const auto c = prefix_.MapPort(5, mismatched.SlavePath());
    const std::vector<uint8_t> rom = RomImage(3);
    const auto log = folder_ / "boards.csv";

    const ChildResult run = Run({"--port", "3", "--port", "COM4", "--device", "COM5", "--wait-seconds", "20", "--log",
                                 WinePrefix::WindowsPath(log), WriteRom(rom)});

    ASSERT_FALSE(run.TimedOut) << run.Output;
    EXPECT_EQ(run.ExitCode, 1) << run.Output;  // one board was the wrong one
    for (const char* port : {"[COM3] ", "[COM4] ", "[COM5] "})
        EXPECT_NE(run.Output.find(port), std::string::npos) << port << "\n" << run.Output;
    EXPECT_TRUE(first.ReadFlash(BaseAddress, rom.size()) == rom);
    EXPECT_TRUE(second.ReadFlash(BaseAddress, rom.size()) == rom);
    EXPECT_FALSE(mismatched.FlashPage(BaseAddress).has_value());
    const std::string rows = ReadFileBytes(log);
    EXPECT_NE(rows.find(",COM3,"), std::string::npos) << rows;
    EXPECT_NE(rows.find(",COM4,"), std::string::npos) << rows;
    EXPECT_NE(rows.find(",COM5,"), std::string::npos) << rows;
    EXPECT_NE(rows.find("mismatch"), std::string::npos) << rows;
    // Each slot's journal was rewritten with its row and then removed.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
        EXPECT_NE(entry.path().extension(), ".journal") << entry.path();
}

// The Winsock twin of the network port: the same download through ser2net on 127.0.0.1, as
// Telnet with the COM-PORT option and as raw bytes.
TEST_F(CliUnderWine, DownloadsThroughANetworkSerialServer)
{
    if (!Ser2netServer::Installed())
        SKIP_OR_FAIL_MISSING("ser2net is not installed (scripts/install-deps)");
    BootSim sim;
    const Ser2netServer server(folder_, sim.SlavePath(), budget_.Left());
    ASSERT_TRUE(server.Running()) << "ser2net did not start";
    const std::vector<uint8_t> rom = RomImage(2);
    for (const std::string& url : {server.Rfc2217Url(), server.RawUrl()}) {
        SCOPED_TRACE(url);
        sim.SwapBoard(0ms);  // an empty flash for each way

        const ChildResult run = Run({"--device", url, "--wait-seconds", "20", WriteRom(rom)});

        ASSERT_FALSE(run.TimedOut) << run.Output;
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_NE(run.Output.find("Порт: " + url), std::string::npos) << run.Output;
        EXPECT_TRUE(sim.ReadFlash(BaseAddress, rom.size()) == rom) << run.Output;
    }
}

// The log's handle has the rights that LockFileEx needs: a lock that is not taken fails the run.
// A log that is the image under another name (a hard link: one file index) is refused first.
TEST_F(CliUnderWine, LogRowsGoInUnderTheLockAndALogThatIsTheImageIsRefused)
{
    BootSim sim;
    const auto port = prefix_.MapPort(3, sim.SlavePath());
    const std::string rom = WriteRom(RomImage(1));
    const auto log = folder_ / "boards.csv";
    for (int run = 0; run < 2; ++run) {
        const ChildResult done =
            Run({"--port", "3", "--wait-seconds", "20", "--log", WinePrefix::WindowsPath(log), rom});
        ASSERT_FALSE(done.TimedOut) << done.Output;
        EXPECT_EQ(done.ExitCode, 0) << done.Output;
    }
    const std::string rows = ReadFileBytes(log);
    EXPECT_EQ(rows.rfind("time,", 0), 0u) << rows;
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3) << rows;

    const std::string imageBytes = ReadFileBytes(folder_ / "firmware.rom");
    std::filesystem::create_hard_link(folder_ / "firmware.rom", folder_ / "same.rom");
    const ChildResult refused =
        Run({"--port", "3", "--log", WinePrefix::WindowsPath(folder_ / "same.rom"), rom});
    EXPECT_EQ(refused.ExitCode, 2) << refused.Output;
    EXPECT_NE(refused.Output.find("--log и файл прошивки"), std::string::npos) << refused.Output;
    EXPECT_EQ(ReadFileBytes(folder_ / "firmware.rom"), imageBytes);
}

// The adapter pulled out under the pages: the run ends at once as port lost, not after rounds of
// time-outs.
TEST_F(CliUnderWine, APortGoneUnderThePagesEndsTheRunAsPortLost)
{
    BootSim sim;
    const auto port = prefix_.MapPort(4, sim.SlavePath());
    const auto log = folder_ / "boards.csv";
    auto cli = prefix_.StartCli({"--port", "4", "--log", WinePrefix::WindowsPath(log), WriteRom(RomImage(16))});
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, budget_.Left()));
    sim.CloseMaster();
    const ChildResult run = cli->Wait(budget_.Left());

    ASSERT_FALSE(run.TimedOut) << run.Output;
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(run.Output.find("Порт COM4"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("записанным не полностью"), std::string::npos) << run.Output;
    EXPECT_NE(ReadFileBytes(log).find(",port-lost,"), std::string::npos) << ReadFileBytes(log);
}

TEST_F(CliUnderWine, FailedPageWriteStatusEndsWithItsMessage)
{
    BootSim sim;
    const auto port = prefix_.MapPort(2, sim.SlavePath());
    // Result code 3 on every attempt at the second page.
    for (int attempt = 1; attempt <= 3; ++attempt)
        sim.SetWriteStatus(1, attempt, 0, 3);

    const ChildResult run = Run({"--port", "2", "--wait-seconds", "20", WriteRom(RomImage(3))});

    ASSERT_FALSE(run.TimedOut) << run.Output;
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(run.Output.find("Сбой при записи."), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("Загрузка окончена."), std::string::npos) << run.Output;
    EXPECT_EQ(sim.Log().Count(cmdWritePage), 1u + 3u);  // page 0 once, page 1 three times
    EXPECT_TRUE(sim.FlashPage(BaseAddress).has_value());
    EXPECT_FALSE(sim.FlashPage(BaseAddress + PageSize).has_value());
}

TEST_F(CliUnderWine, DeviceThatNeverAnswersEndsWhenTheWaitRunsOut)
{
    BootSim sim;
    sim.SetSilent(true);  // the line still echoes
    const auto port = prefix_.MapPort(2, sim.SlavePath());

    const ChildResult run = Run({"--port", "2", "--wait-seconds", "1", WriteRom(RomImage(1))});

    ASSERT_FALSE(run.TimedOut) << run.Output;
    EXPECT_EQ(run.ExitCode, 3) << run.Output;
    EXPECT_NE(run.Output.find("Загрузчик не ответил за 1 с."), std::string::npos) << run.Output;
    EXPECT_GE(sim.Log().Count(cmdIdentify), 1u);
}

// Winsock's errors read in the user's language, as the system's own message would not: a server
// that refuses the connection, and the advice that follows points to the server.
TEST_F(CliUnderWine, ASystemErrorIsToldInTheUsersLanguage)
{
    const std::string nobody = "rfc2217://127.0.0.1:" + std::to_string(FreeLoopbackPort());

    const ChildResult run = Run({"--device", nobody, "--wait-seconds", "2", WriteRom(RomImage(1))});

    ASSERT_FALSE(run.TimedOut) << run.Output;
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(run.Output.find("Ошибка: " + nobody + ": сервер не принял соединение: в соединении отказано."),
              std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("проверьте сетевой сервер порта"), std::string::npos) << run.Output;
}

// A loader kept in a folder with a Cyrillic name on a Windows whose ANSI code page is 1251: its own
// path and the file name on its command line come in that code page, and its settings beside it
// and the image must still be found. 241 checks that the file exists before loading it; 244 loads
// it at once.
TEST_F(CliUnderWine, CyrillicFolderAndFileNamesUnderCodePage1251)
{
    constexpr const char* Russian = "ru_RU.UTF-8";
    if (const locale_t russian = newlocale(LC_ALL_MASK, Russian, locale_t{}))
        freelocale(russian);
    else
        SKIP_OR_FAIL_MISSING(std::string("the locale ") + Russian + " is missing: scripts/install-deps generates it");
    const auto folder = folder_ / "Прошивка";
    std::filesystem::create_directory(folder);
    const auto program = folder / "armloader-cli.exe";
    std::filesystem::copy_file(prefix_.Cli(), program);
    // No --port: the number comes from the settings beside the program.
    WriteFileBytes(folder / "armloader.ini", "[RS232]\r\nPort=5\r\n");
    const std::vector<uint8_t> rom = RomImage(3);
    const auto image = folder / "Блок питания.rom";
    WriteFileBytes(image, std::string(rom.begin(), rom.end()));
    // 241's first page of 1536 bytes at address 0, with the device's own first six bytes (zeros).
    std::vector<uint8_t> keptHead(rom.begin(), rom.begin() + 1536);
    std::fill_n(keptHead.begin(), 6, 0);

    const struct {
        const char* Variant;
        uint32_t Address;
        const std::vector<uint8_t>& Flash;
    } cases[] = {{"244", BaseAddress, rom}, {"241", 0, keptHead}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Variant);
        BootSim sim;
        const auto port = prefix_.MapPort(5, sim.SlavePath());

        const ChildResult run =
            prefix_
                .Start(program, {"--variant", c.Variant, "--wait-seconds", "20", WinePrefix::WindowsPath(image)},
                       Russian)
                ->Wait(budget_.Left());

        ASSERT_FALSE(run.TimedOut) << run.Output;
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_NE(run.Output.find("COM5: \\\\?\\COM5"), std::string::npos) << run.Output;
        EXPECT_NE(run.Output.find("Загрузка окончена."), std::string::npos) << run.Output;
        const std::vector<uint8_t> flash = sim.ReadFlash(c.Address, c.Flash.size());
        EXPECT_TRUE(flash == c.Flash) << "flash differs from the image at offset "
                                      << std::mismatch(flash.begin(), flash.end(), c.Flash.begin()).first -
                                             flash.begin();
    }

    // A file that is not there is named as the user reads it, not in the code page's bytes.
    BootSim sim;
    const auto port = prefix_.MapPort(5, sim.SlavePath());
    const ChildResult missing =
        prefix_.Start(program, {"--variant", "241", WinePrefix::WindowsPath(folder / "Нет такого.rom")}, Russian)
            ->Wait(budget_.Left());
    ASSERT_FALSE(missing.TimedOut) << missing.Output;
    EXPECT_EQ(missing.ExitCode, 1) << missing.Output;
    EXPECT_NE(missing.Output.find("Нет такого.rom: нет такого файла или каталога."), std::string::npos) << missing.Output;
}

// A folder the program may write makes a portable copy: its settings lie beside it.
TEST_F(CliUnderWine, VersionAndTheSettingsFileBesideAPortableCopy)
{
    const ChildResult version = Run({"--version"});
    EXPECT_EQ(version.ExitCode, 0) << version.Output;
    EXPECT_EQ(version.Output.rfind("armloader-cli ", 0), 0u) << version.Output;

    const ChildResult help = Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0) << help.Output;
    const std::string settings =
        WinePrefix::WindowsPath(std::filesystem::path(prefix_.Cli()).parent_path() / "armloader.ini");
    EXPECT_NE(help.Output.find("Файл настроек: " + settings), std::string::npos) << help.Output;
    // The ports as Windows names them, with no device path of another system as the example.
    EXPECT_NE(help.Output.find("armloader-cli.exe --port COM3"), std::string::npos) << help.Output;
    EXPECT_EQ(help.Output.find("/dev/"), std::string::npos) << help.Output;
}

// The zip's production station takes the port as a Windows user types it, and its log names it so.
TEST_F(CliUnderWine, TheStationTakesComThreeAndLogsTheBoardsUnderThatName)
{
    BootSim sim;
    const auto port = prefix_.MapPort(3, sim.SlavePath());
    const std::vector<uint8_t> rom = RomImage(1);

    const auto [rows, output] = RunStation("COM3", WriteRom(rom), 1);

    EXPECT_NE(rows.find(",COM3,\\\\?\\COM3,244,1,0x0100,"), std::string::npos) << rows << output;
    EXPECT_NE(rows.find(",finished,"), std::string::npos) << rows;
    EXPECT_TRUE(sim.ReadFlash(BaseAddress, rom.size()) == rom);
}

// Several ports in one quoted argument, as people type them: each a --port of one run, written at
// once, its board logged under its own name.
TEST_F(CliUnderWine, TheStationTakesSeveralPortsInOneArgument)
{
    BootSim third;
    BootSim fourth;
    const auto port3 = prefix_.MapPort(3, third.SlavePath());
    const auto port4 = prefix_.MapPort(4, fourth.SlavePath());
    const std::vector<uint8_t> rom = RomImage(1);

    const auto [rows, output] = RunStation("COM3 4", WriteRom(rom), 2);

    EXPECT_NE(rows.find(",COM3,\\\\?\\COM3,244,1,0x0100,"), std::string::npos) << rows << output;
    EXPECT_NE(rows.find(",COM4,\\\\?\\COM4,244,1,0x0100,"), std::string::npos) << rows << output;
    EXPECT_NE(output.find("[COM4] "), std::string::npos) << output;
    EXPECT_TRUE(third.ReadFlash(BaseAddress, rom.size()) == rom);
    EXPECT_TRUE(fourth.ReadFlash(BaseAddress, rom.size()) == rom);
}

// Ctrl+C reaches a Windows console program as a control event: the wait ends through the
// download's clean-up and the tool reports the cancellation in its exit code.
TEST_F(CliUnderWine, CtrlCEndsTheWaitAsCancelled)
{
    BootSim sim;
    sim.SetSilent(true);
    const auto port = prefix_.MapPort(2, sim.SlavePath());
    const auto cli = prefix_.StartCli({"--port", "2", WriteRom(RomImage(1))});
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdIdentify, 1, budget_.Left())) << cli->Wait(0s).Output;

    cli->Interrupt();
    const ChildResult run = cli->Wait(budget_.Left());

    ASSERT_FALSE(run.TimedOut) << run.Output;
    EXPECT_EQ(run.ExitCode, 130) << run.Output;
}

// Only the numbers a test points at a device are found by the port scan; COM1 in particular, the
// machine's console in a new prefix, leads nowhere.
TEST_F(CliUnderWine, PortScanFindsOnlyTheMappedPorts)
{
    BootSim second;
    BootSim seventeenth;
    second.SetSilent(true);
    seventeenth.SetSilent(true);
    const auto link2 = prefix_.MapPort(2, second.SlavePath());
    const auto link17 = prefix_.MapPort(17, seventeenth.SlavePath());
    const std::string rom = WriteRom(RomImage(1));

    const struct {
        int Port;
        bool Available;
    } cases[] = {{1, false}, {2, true}, {3, false}, {17, true}, {32, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("COM" + std::to_string(c.Port));
        const ChildResult run = Run({"--port", std::to_string(c.Port), "--wait-seconds", "0", rom});
        ASSERT_FALSE(run.TimedOut) << run.Output;
        // A refusal names the port and its device, then says why.
        const bool refused = run.Output.find("COM" + std::to_string(c.Port) + " (") != std::string::npos;
        EXPECT_EQ(refused, !c.Available) << run.Output;
        // An available port is opened and carries the Identify requests to its device.
        EXPECT_EQ(run.ExitCode, c.Available ? 3 : 1) << run.Output;
    }
    EXPECT_GE(second.Log().Count(cmdIdentify), 1u);
    EXPECT_GE(seventeenth.Log().Count(cmdIdentify), 1u);
}

}  // namespace
