#include "cli/board_journal.h"
#include "cli/board_record.h"
#include "common/sha256.h"
#include "common/text.h"
#include "link/bootloader_commands.h"
#include "link/downloads/bootloader_table.h"
#include "link/rs_link.h"
#include "sim/boot_sim.h"
#include "sim/pty_pair.h"
#include "tests/support/case_budget.h"
#include "tests/support/cli_process.h"
#include "tests/support/csv_rows.h"
#include "tests/support/elf_bytes.h"
#include "tests/support/missing_part.h"
#include "tests/support/open_watch.h"
#include "tests/support/record_text.h"
#include "tests/support/sent_requests.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uint32_t BaseAddress = 0x08000000;

Bytes MakeImage(size_t bodySize, uint8_t type = 1) { return RomWithBody(bodySize, type); }

// The built tool against bootsim (type 1, version 0x0100, echo on).
class CliTest : public ::testing::Test {
protected:
    std::string WriteImage(const Bytes& image)
    {
        const fs::path path = folder / "firmware.rom";
        WriteFileBytes(path, std::string(image.begin(), image.end()));
        return path.string();
    }

    // A hard link keeps the program's own path in the folder, where its settings file lies.
    fs::path ProgramInFolder() const
    {
        const fs::path program = folder / "armloader-cli";
        std::error_code linkError;
        fs::create_hard_link(ARMLOADER_CLI, program, linkError);
        if (linkError)
            fs::copy_file(ARMLOADER_CLI, program);
        return program;
    }

    // Holds the port's lock as another program would; released when the test's process ends.
    static void HoldWithLock(const std::string& path)
    {
        const int holder = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    }

    CliResult Run(const std::vector<std::string>& args, const fs::path& program = ARMLOADER_CLI)
    {
        return CliProcess(program, args, folder, budget).Wait();
    }

    const CaseBudget budget;
    BootSim sim;
    TempFolder folder;
};

TEST_F(CliTest, AWholeRunExitsZeroWithStagesProgressAndTheClosingMessage)
{
    const Bytes image = MakeImage(2 * 2048);

    const CliResult r = Run({"--device", sim.SlavePath(), WriteImage(image)});

    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("Переподключите питание МК\n"));
    // The count and the time at the line rate before the pages: per page 64 LoadPiece requests of
    // 39 bytes and WritePage of 10, replies of 6 and 8, 11 bits a character at 19200 baud, and 2 ms
    // before each of the 65 requests: 1.79 s a page.
    EXPECT_THAT(r.Out, HasSubstr("Загрузка прошивки...\n0%\nСтраниц: 2 по 2048 байт (4096 байт); на 19200 бод это "
                                 "не меньше 3.6 с.\n50%\n100%\nЗаписано страниц: 2, 4096 байт за "));
    EXPECT_THAT(r.Err, HasSubstr("Загрузка окончена."));
    EXPECT_EQ(sim.FlashPage(BaseAddress + 2048), Bytes(image.begin() + 2048, image.begin() + 4096));
}

TEST_F(CliTest, ThePortComesFromTheLoadersSettingsFileBesideTheProgram)
{
    const fs::path program = ProgramInFolder();
    WriteFileBytes(folder / "armloader.ini",
                   "[Ports]\r\nCOM5=" + sim.SlavePath() + "\r\n[RS232]\r\nPort=5\r\n");

    const CliResult r = Run({WriteImage(MakeImage(2048))}, program);

    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("COM5: " + sim.SlavePath()));
    EXPECT_TRUE(sim.FlashPage(BaseAddress).has_value());
}

// Each open raises DTR and RTS, which resets boards wired for it: the tool touches no port but its own.
TEST_F(CliTest, OnlyThePortInUseIsOpened)
{
    const fs::path program = ProgramInFolder();
    PtyPair others[4];
    std::string ports;
    for (int n = 1; n <= 4; ++n)
        ports += "COM" + std::to_string(n) + "=" + others[n - 1].SlavePath() + "\r\n";
    WriteFileBytes(folder / "armloader.ini",
                   "[Ports]\r\n" + ports + "COM5=" + sim.SlavePath() + "\r\n[RS232]\r\nPort=5\r\n");
    const std::string image = WriteImage(MakeImage(2048));

    for (const std::vector<std::string>& args : {std::vector<std::string>{"--port", "5", image}, {image}}) {
        SCOPED_TRACE(args.size());
        std::vector<std::unique_ptr<OpenWatch>> watches;
        for (const PtyPair& other : others)
            watches.push_back(std::make_unique<OpenWatch>(other.SlavePath()));
        const OpenWatch own(sim.SlavePath());

        const CliResult r = Run(args, program);

        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(watches[n - 1]->Opens(), 0) << "COM" << n;
        EXPECT_GE(own.Opens(), 1);  // the watch does see the tool's opens
    }
}

TEST_F(CliTest, ErrorsAndMismatchesExitOne)
{
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    const std::string other = WriteImage(MakeImage(2048, 2));
    const std::string missing = (folder / "missing.rom").string();
    // A port that another program holds: this test's process, as the tool sees it.
    BootSim held;
    HoldWithLock(held.SlavePath());
    const std::string noTty = (folder / "no-such-tty").string();
    const Case cases[] = {
        {{"--device", sim.SlavePath(), other}, "Тип МК не совпадает: у устройства 1, в файле 2 (версия 0x0100 у обоих)."},
        {{"--device", sim.SlavePath(), missing}, "Не могу прочитать файл " + missing + ": нет такого файла или каталога."},
        {{"--device", noTty, other}, noTty + ": такого устройства нет."},
        {{"--device", "/dev/null", other}, "/dev/null: это не последовательный порт."},
        {{"--device", other, other}, other + ": это не последовательный порт."},
        {{"--device", held.SlavePath(), other},
         held.SlavePath() + ": порт занят другой программой: "},
        {{"--device", held.SlavePath(), other}, "(pid " + std::to_string(getpid()) + ")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        const CliResult r = Run(c.Args);
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_THAT(r.Err, HasSubstr(c.Message));
    }
    EXPECT_EQ(sim.Log().Count(cmdLoadPiece), 0u);
}

TEST_F(CliTest, EachVariantRunsItsOwnSequenceWithTheSameExitCodes)
{
    struct Case {
        std::vector<std::string> Args;
        Bytes Image;
        bool Silent;
        int ExitCode;
        std::string Message;
        uint32_t PageAddress;  // where the image's first page lands; 0 with no page expected
        Bytes Page;
    };
    // 240 and 241 take the whole file as program; 252 reads the trailer: base 0x08000000.
    const Bytes typed = MakeImage(2 * 256 - 7);
    const Bytes keepHead = MakeImage(2 * 1536 - 7);
    Bytes keptPage(keepHead.begin(), keepHead.begin() + 1536);
    std::fill_n(keptPage.begin(), 6, 0);  // the simulated device's own six bytes
    const Bytes checked = MakeImage(4096);
    // clang-format off
    const Case cases[] = {
        {{"--variant", "240", "--clock", "7372800", "--type", "0x297", "--check-type"},
         typed, false, 0, "Загрузка окончена.", 256, Bytes(typed.begin() + 256, typed.end())},
        {{"--variant", "240", "--clock", "7372800", "--type", "664", "--check-type"},
         typed, false, 1, "В устройстве неверный микроконтроллер.", 0, {}},
        {{"--variant", "240", "--clock", "7372800", "--type", "664", "--check-type"},
         typed, false, 1, "Устройство: код типа 663; требуется код типа 664.", 0, {}},
        {{"--variant", "241"}, keepHead, false, 0, "Загрузка окончена. Страницы отправлены, но запись этот загрузчик "
         "не подтверждает, а прочитать память обратно протокол не позволяет.", 0, keptPage},
        {{"--variant", "241", "--wait-seconds", "1"}, keepHead, true, 3, "Загрузчик не ответил за 1 с.", 0, {}},
        {{"--variant", "252"}, checked, false, 0, "Загрузка окончена. Устройство подтвердило запись каждой страницы",
         0x88000000u,
         Bytes(checked.begin(), checked.begin() + 4096)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        BootSim device;
        device.SetSilent(c.Silent);
        std::vector<std::string> args = {"--device", device.SlavePath()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        args.push_back(WriteImage(c.Image));

        const CliResult r = Run(args);

        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        EXPECT_THAT(r.Err, HasSubstr(c.Message));
        if (c.Page.empty())
            EXPECT_TRUE(device.FlashCopy().Pages().empty());
        else
            EXPECT_EQ(device.FlashPage(c.PageAddress), c.Page);
    }
}

TEST_F(CliTest, AHostileImageIsRefusedBeforeThePortIsOpened)
{
    const std::string notAFile = " не файл прошивки: это устройство, канал или папка, а не обычный файл.";
    const std::string noPage = "нет ни одной целой страницы";
    const std::string fifo = (folder / "pipe.rom").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Variant {
        std::vector<std::string> Args;
        size_t PageSize;
    };
    const Variant variants[] = {
        {{}, 2048},
        {{"--variant", "240", "--clock", "7372800"}, 64},  // the smallest page of any type
        {{"--variant", "240", "--clock", "7372800", "--type", "663", "--check-type"}, 256},
        {{"--variant", "241"}, 1536},
        {{"--variant", "252"}, 4096},
    };
    for (const Variant& v : variants) {
        struct Case {
            std::string File;
            std::string Message;
        };
        // The first size bytes of an image whose trailer ends it where it fits.
        const auto file = [this](size_t size, const std::string& name) {
            const Bytes image = MakeImage(std::max<size_t>(size, 7) - 7);
            WriteFileBytes(folder / name, std::string(image.begin(), image.begin() + size));
            return (folder / name).string();
        };
        const Case cases[] = {
            {"/dev/zero", "/dev/zero" + notAFile},
            {fifo, fifo + notAFile},
            {folder.Path().string(), folder.Path().string() + notAFile},
            // A regular file whose every read fails, even for root.
            {"/proc/self/mem", "Не могу прочитать файл /proc/self/mem."},
            {file(0, "empty.rom"), noPage},
            {file(3, "three.rom"), noPage},
            {file(7, "trailer.rom"), noPage},
            {file(v.PageSize - 1, "short.rom"), noPage + " (" + std::to_string(v.PageSize) + " байт"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::PrintToString(v.Args) + " " + c.File);
            std::vector<std::string> args = {"--device", sim.SlavePath()};
            args.insert(args.end(), v.Args.begin(), v.Args.end());
            args.push_back(c.File);

            const CliResult r = Run(args);

            EXPECT_EQ(r.ExitCode, 1);
            EXPECT_THAT(r.Err, HasSubstr(c.Message));
            // Refused before the port and the power-cycle prompt: nothing else was said.
            EXPECT_EQ(r.Out, "");
        }
    }
    EXPECT_TRUE(sim.Log().Frames().empty());
    EXPECT_TRUE(sim.FlashCopy().Pages().empty());
}

TEST_F(CliTest, AFirstCtrlCWhilePagesAreWrittenLetsTheWriteFinishAndASecondAbandonsIt)
{
    const Bytes image = MakeImage(8 * 2048);
    const std::string path = WriteImage(image);
    {
        CliProcess cli(ARMLOADER_CLI, {"--device", sim.SlavePath(), path}, folder, budget);
        ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, budget.Left()));
        cli.Interrupt();
        const CliResult r = cli.Wait();

        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_THAT(r.Out, HasSubstr("Ctrl+C: запись страниц продолжается"));
        EXPECT_THAT(r.Err, HasSubstr("Загрузка окончена."));
        for (size_t k = 0; k < 8; ++k)
            EXPECT_EQ(sim.FlashPage(BaseAddress + 2048 * k),
                      Bytes(image.begin() + 2048 * k, image.begin() + 2048 * (k + 1)));
    }
    sim.Log().Clear();
    // Pages enough that a machine busy between the second page and the second press cannot let
    // the run end by itself.
    const size_t longPages = 64;
    const std::string log = (folder / "abandoned.csv").string();
    CliProcess cli(ARMLOADER_CLI,
                   {"--device", sim.SlavePath(), "--log", log, WriteImage(MakeImage(longPages * 2048))}, folder,
                   budget);
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, budget.Left()));
    cli.Interrupt();
    // The second press only after the first has been answered: signals sent together merge.
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 2, budget.Left()));
    cli.Interrupt();
    const CliResult r = cli.Wait();

    EXPECT_EQ(r.ExitCode, 130);
    EXPECT_THAT(r.Out, HasSubstr("Запись прервана: устройство записано не полностью."));
    // The row keeps what the screen said.
    const auto rows = CsvRows(ReadFileBytes(log));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_THAT(rows[1][10], HasSubstr("записано не полностью"));
    EXPECT_LT(SentRequests(sim.Log().Frames(), cmdWritePage), longPages);
    EXPECT_EQ(sim.Log().Count(cmdFinish), 0u);
}

TEST_F(CliTest, BadUsageExitsTwoAndHelpExitsZero)
{
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--port", "33", "f.rom"},
        {"--device", "/x", "--port", "3", "--trace", "t.txt", "f.rom"},
        {"--port-type", "3", "f.rom"},
        {"--wait-seconds", "-1", "f.rom"},
        {"--wait-seconds"},
        {"--speed", "9600", "f.rom"},
        {"-x"},
        {"--port", "3", "-f.rom"},
        {"a.rom", "b.rom"},
        {"--variant", "245", "f.rom"},
        {"--variant", "240", "f.rom"},  // no clock
        {"--variant", "240", "--clock", "0", "f.rom"},
        {"--clock", "7372800", "f.rom"},  // the clock is for 240 only
        {"--variant", "241", "--check-type", "--type", "663", "f.rom"},
        {"--variant", "240", "--clock", "7372800", "--check-type", "f.rom"},
        {"--variant", "240", "--clock", "7372800", "--type", "663", "f.rom"},
        {"--variant", "240", "--clock", "7372800", "--type", "0x10000", "--check-type", "f.rom"},
        {"--identify", "f.rom"},
        {"--identify", "--repeat"},
        {"--identify", "--list-ports"},
        {"--make-rom", "in.hex", "--out", "x.rom", "--mcu-type", "1"},
        {"--make-rom", "in.hex", "--out", "x.rom", "--mcu-type", "256", "--fw-version", "1"},
        {"--make-rom", "in.hex", "--out", "x.rom", "--mcu-type", "1", "--fw-version", "0x10000"},
        {"--make-rom", "in.hex", "--out", "x.rom", "--mcu-type", "1", "--fw-version", "1", "--variant", "241"},
        {"--make-rom", "in.hex", "--out", "x.rom", "--mcu-type", "1", "--fw-version", "1", "--json"},
        {"--make-rom", "in.hex", "--out", "x.rom", "--mcu-type", "1", "--fw-version", "1", "--port", "2"},
        {"--out", "x.rom", "f.rom"},
        {"--info", "--device", "/x", "f.rom"},
        {"--info", "--variant", "240", "--clock", "7372800", "f.rom"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CliResult r = Run(args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_THAT(r.Err, HasSubstr("armloader-cli --help"));
    }
    for (const char* option : {"--help", "-h"}) {
        const CliResult help = Run({option});
        EXPECT_EQ(help.ExitCode, 0);
        EXPECT_THAT(help.Out, HasSubstr("Использование: armloader-cli"));
    }
    // Every row of the variant table is offered, each with its description, the default one as such.
    const CliResult help = Run({"--help"});
    std::string every;
    for (const BootloaderVariant& variant : Bootloaders) {
        const std::string address = std::to_string(variant.Address);
        every += (every.empty() ? "" : "|") + address;
        EXPECT_THAT(help.Out, HasSubstr("  " + address + (variant.Default ? " (по умолчанию) " : " ") +
                                        Text(variant.Description)));
    }
    EXPECT_THAT(help.Out, HasSubstr("[--variant " + every + "]"));
    // After "--" a leading dash is part of a file name.
    const CliResult named = Run({"--", "-h"});
    EXPECT_EQ(named.ExitCode, 1);
    EXPECT_THAT(named.Err + named.Out, HasSubstr("-h"));
    EXPECT_EQ(sim.Log().Frames().size(), 0u);
}

TEST_F(CliTest, VersionAndTheSettingsFileOfAPortableCopy)
{
    const CliResult version = Run({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_THAT(version.Out, ::testing::MatchesRegex("armloader-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"));

    // The build folder is the program's own and writable: its settings lie beside it.
    const CliResult help = Run({"--help"});
    EXPECT_THAT(help.Out,
                HasSubstr("Файл настроек: " +
                          (fs::path(ARMLOADER_CLI).parent_path() / "armloader.ini").string() + "\n"));
}

bool HasCyrillic(const std::string& text)
{
    // U+0400..U+04FF: lead bytes 0xD0..0xD3 in UTF-8.
    return std::ranges::any_of(text, [](char c) { return (static_cast<unsigned char>(c) & 0xFC) == 0xD0; });
}

TEST_F(CliTest, UnderAnEnglishLanguageTheHelpUsageErrorsAndImageTextsAreEnglish)
{
    const Bytes image = MakeImage(2048 + 100);
    const std::string rom = WriteImage(image);
    WriteFileBytes(folder / "in.hex", ":0400000001020304F2\n:00000001FF\n");
    const struct {
        std::vector<std::string> Args;
        int ExitCode;
        const char* Shows;
    } cases[] = {
        {{"--help"}, 0, "Usage: armloader-cli"},
        {{"--variant", "245", "f.rom"}, 2, "--variant: expected 244, 240, 241 or 252, got \"245\"."},
        {{"--clock", "7372800", "f.rom"}, 2, "apply only to --variant 240."},
        {{"--port", "33", "f.rom"}, 2, "See: armloader-cli --help"},
        {{"a.rom", "b.rom"}, 2, "Unexpected argument: \"b.rom\"."},
        {{"--info", rom}, 0, "Bytes after the last whole page (not written): 100\n"},
        {{"--make-rom", (folder / "in.hex").string(), "--out", (folder / "made.rom").string(), "--mcu-type", "1",
          "--fw-version", "0x0100"},
         0, "as Intel HEX: 4 bytes of data from address 0x00000000."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        std::vector<std::string> args = {"LANGUAGE=en", ARMLOADER_CLI};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const CliResult r = Run(args, "/usr/bin/env");
        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        EXPECT_THAT(r.Out + r.Err, HasSubstr(c.Shows));
        EXPECT_FALSE(HasCyrillic(r.Out + r.Err)) << r.Out << r.Err;
    }
    // The same help in Russian lists the same options, line for line.
    const CliResult english = Run({"LANGUAGE=en", ARMLOADER_CLI, "--help"}, "/usr/bin/env");
    const CliResult russian = Run({"--help"});
    const auto options = [](const std::string& text) {
        std::vector<std::string> found;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("  -"))
                found.push_back(line.substr(0, line.find_first_of(' ', line.find("--"))));
        return found;
    };
    EXPECT_EQ(options(english.Out), options(russian.Out));
    EXPECT_FALSE(options(russian.Out).empty());
}

// Run as an ordinary user (nobody, in no group), as a technician's account would be.
class CliAsUserTest : public CliTest {
protected:
    void SetUp() override
    {
        if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
            SKIP_OR_FAIL_MISSING("needs root and setpriv to run the tool as another user");
        if (!getgrnam("dialout"))
            SKIP_OR_FAIL_MISSING("no group dialout");
        fs::permissions(folder.Path(), fs::perms::all);
    }

    // The tool's command line as /usr/bin/env runs it for that user.
    std::vector<std::string> AsUser(const std::vector<std::string>& args) const
    {
        std::vector<std::string> all = {"XDG_CONFIG_HOME=" + (folder / "config").string(),
                                        "/usr/bin/setpriv",
                                        "--reuid=65534",
                                        "--regid=65534",
                                        "--clear-groups",
                                        ARMLOADER_CLI};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    CliResult RunAsUser(const std::vector<std::string>& args) { return Run(AsUser(args), "/usr/bin/env"); }
};

TEST_F(CliAsUserTest, SettingsComeFromTheUsersFolderWhenTheProgramsFolderIsNotWritable)
{
    const CliResult help = RunAsUser({"--help"});
    EXPECT_EQ(help.ExitCode, 0) << help.Err;
    EXPECT_THAT(help.Out, HasSubstr("Файл настроек: " +
                                    (folder / "config" / "armloader" / "armloader.ini").string() + "\n"));
    // The tool only reads the loader's settings: it makes no folder for them.
    EXPECT_FALSE(fs::exists(folder / "config"));
}

// What this user may not open says so, and why: the port list without opening the port, and an
// image the user may not read.
TEST_F(CliAsUserTest, APortAndAnImageTheUserMayNotOpenSayWhy)
{
    const std::string device = sim.SlavePath();
    ASSERT_EQ(chmod(device.c_str(), 0660), 0);
    fs::create_directories(folder / "config" / "armloader");
    WriteFileBytes(folder / "config" / "armloader" / "armloader.ini", "[Ports]\r\nCOM5=" + device + "\r\n");
    const OpenWatch opens(device);

    const CliResult list = RunAsUser({"--list-ports"});

    EXPECT_EQ(opens.Opens(), 0);
    EXPECT_EQ(list.ExitCode, 0) << list.Err;
    EXPECT_THAT(list.Out, HasSubstr("COM5\t" + device + "\tпсевдотерминал\tвам недоступен: нет прав на доступ к "
                                    "порту. Устройство принадлежит группе "));

    const std::string image = WriteImage(MakeImage(2048));
    ASSERT_EQ(chmod(image.c_str(), 0600), 0);
    const CliResult load = RunAsUser({"--device", "/dev/null", image});
    EXPECT_EQ(load.ExitCode, 1);
    EXPECT_THAT(load.Err, HasSubstr("Не могу прочитать файл " + image + ": нет прав доступа."));
}

// A terminal program that keeps the port with the exclusive flag and no lock: the tool writes
// nothing, names it, and leaves its flag alone.
TEST_F(CliAsUserTest, AHolderWithOnlyTheExclusiveFlagIsNamedAndKeepsThePort)
{
    const std::string device = sim.SlavePath();
    ASSERT_EQ(chown(device.c_str(), 65534, 65534), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // The holder starts as a program of that user would: none of the test's descriptors,
        // and dumpable, so that its /proc entries are its user's.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ready[1])
                close(fd);
        const int fd = setgid(65534) == 0 && setuid(65534) == 0 && prctl(PR_SET_DUMPABLE, 1) == 0
                           ? open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)
                           : -1;
        const char answer = fd >= 0 && ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
        [[maybe_unused]] const auto n = write(ready[1], &answer, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char answer = 0;
    const bool held = read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);

    const CliResult r = held ? RunAsUser({"--device", device, WriteImage(MakeImage(2048))}) : CliResult{};

    int exclusive = 0;
    const int check = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);  // root passes the flag
    const bool flagRead = check >= 0 && ioctl(check, TIOCGEXCL, &exclusive) == 0;
    close(check);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_TRUE(held);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_THAT(r.Err, HasSubstr(device + ": порт занят другой программой: "));
    EXPECT_THAT(r.Err, HasSubstr(" (pid " + std::to_string(holder) + ")."));
    EXPECT_EQ(sim.Log().Frames().size(), 0u);
    ASSERT_TRUE(flagRead);
    EXPECT_EQ(exclusive, 1);
}

// A run killed while it held the port leaves its exclusive flag on a pseudo-terminal whose maker
// (this test's bootsim, root's) lives on. An ordinary user, who sees neither the maker nor its
// descriptors, is told that the flag was left, not that another program holds the port.
TEST_F(CliAsUserTest, AFlagLeftByAKilledRunIsToldAsSuchToAnOrdinaryUser)
{
    const std::string device = sim.SlavePath();
    ASSERT_EQ(chown(device.c_str(), 65534, 65534), 0);
    const int killed = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(killed, 0);
    ASSERT_EQ(ioctl(killed, TIOCEXCL), 0);
    close(killed);

    const CliResult r = RunAsUser({"--device", device, WriteImage(MakeImage(2048))});

    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_THAT(r.Err, HasSubstr(device +
                                 ": на псевдотерминале остался флаг монопольного доступа от завершившейся "
                                 "программы, хотя порт никто не держит; флаг снимется, когда создавшая "
                                 "псевдотерминал программа пользователя nobody его закроет."));
    EXPECT_THAT(r.Err, Not(HasSubstr("занят другой программой")));
    EXPECT_EQ(sim.Log().Frames().size(), 0u);
}

TEST_F(CliAsUserTest, ADeviceOfAGroupTheUserIsNotInSaysWhichGroupOpensIt)
{
    // The line's own end, given to root:dialout as the system gives serial devices.
    const std::string device = sim.SlavePath();
    ASSERT_EQ(chown(device.c_str(), 0, getgrnam("dialout")->gr_gid), 0);
    ASSERT_EQ(chmod(device.c_str(), 0660), 0);

    const CliResult r = RunAsUser({"--device", device, WriteImage(MakeImage(2048))});

    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_THAT(r.Err, HasSubstr(device +
                                 ": нет прав на доступ к порту. Устройство принадлежит группе dialout"));
    EXPECT_THAT(r.Err, HasSubstr("sudo usermod -a -G dialout"));
    EXPECT_EQ(sim.Log().Frames().size(), 0u);
}

// A wait without an answer ends by what the line showed: nothing (exit 3), replies that came only
// after their time-out (exit 3, told as late, with the adapter's timer), or the device's reply in
// place of the echo (exit 1 at once, naming the port types that fit). The trace shows each.
TEST_F(CliTest, AWaitWithoutAnAnswerTellsWhatTheLineShowed)
{
    struct Case {
        const char* Name;
        std::function<void()> Fault;
        int ExitCode;
        std::vector<std::string> Told;
        std::string Traced;
    };
    const Case cases[] = {
        {"silent", [this] { sim.SetSilent(true); }, 3, {"Загрузчик не ответил за 1 с."}, Text(NoLinkMessage)},
        {"late", [this] { sim.SetReplyDelay(120); }, 3,
         {"Загрузчик отвечает слишком поздно", "таймер задержки (latency timer) USB-адаптера"},
         "ms after its time-out"},
        {"no echo", [this] { sim.SetEcho(false); }, 1,
         {Text(NoEchoMessage), "--port-type 0 (RS-232) или --port-type 1 (RS-422)."}, "a reply in place of the echo"},
    };
    const std::string image = WriteImage(MakeImage(2048));
    const auto trace = folder / "trace.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        sim.ClearFaults();
        sim.SetEcho(true);
        sim.Log().Clear();
        c.Fault();

        const CliResult r = Run({"--device", sim.SlavePath(), "--wait-seconds", "1", "--trace", trace.string(), image});

        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        for (const std::string& told : c.Told)
            EXPECT_THAT(r.Err, HasSubstr(told));
        if (c.ExitCode != 3 || c.Told.size() > 1) {
            EXPECT_THAT(r.Err, Not(HasSubstr("не ответил")));
        }
        EXPECT_THAT(ReadFileBytes(trace), HasSubstr(c.Traced));
        // No round is repeated on a line that gives no echo.
        EXPECT_EQ(sim.Log().Count(cmdIdentify) == 1, c.ExitCode == 1);
    }
}

TEST_F(CliTest, CtrlCWhileWaitingEndsThroughTheCleanUpWith130)
{
    sim.SetSilent(true);
    CliProcess cli(ARMLOADER_CLI, {"--device", sim.SlavePath(), WriteImage(MakeImage(2048))}, folder, budget);
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdIdentify, 1, budget.Left()));

    cli.Interrupt();
    const CliResult r = cli.Wait();

    // 130 as an exit code, not a death by the signal: the program ended its run itself.
    EXPECT_EQ(r.ExitCode, 130);
    EXPECT_THAT(r.Err, Not(HasSubstr("Error")));
}

constexpr auto BoardSwap = 1000ms;  // longer than an unanswered Identify with its retries

TEST_F(CliTest, ALineLoadsBoardAfterBoardAndLogsEachOneAFailureDoesNotStopIt)
{
    const Bytes image = MakeImage(2 * 2048);
    const std::string log = (folder / "line.csv").string();
    sim.SwapBoardAfterFinish(BoardSwap);
    CliProcess cli(ARMLOADER_CLI,
                   {"--device", sim.SlavePath(), "--repeat", "--count", "3", "--log", log, WriteImage(image)},
                   folder, budget);
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdFinish, 1, budget.Left()));
    // The second board refuses its first page three times.
    for (int attempt = 1; attempt <= 3; ++attempt)
        sim.SetWriteStatus(0, attempt, 0x01, 0);
    ASSERT_TRUE(cli.WaitForOutput("Плата 2:"));
    // It stays in its bootloader until the technician takes it out.
    sim.ClearFaults();
    sim.SwapBoard(BoardSwap);
    const CliResult r = cli.Wait();

    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("Плата 1: тип 1, версия 0x0100, окончена, 2 страницы"));
    EXPECT_THAT(r.Out, HasSubstr("Плата 2: тип 1, версия 0x0100, ошибка, 0 страниц"));
    EXPECT_THAT(r.Out, HasSubstr("Плата 3: тип 1, версия 0x0100, окончена, 2 страницы"));
    EXPECT_THAT(r.Out, HasSubstr("Итог: плат 3, окончено 2, с ошибкой 1, не та прошивка 0."));
    EXPECT_EQ(sim.Boards(), 3);
    EXPECT_EQ(SentRequests(sim.Log().Frames(), cmdFinish), 2u);
    EXPECT_EQ(sim.FlashPage(BaseAddress + 2048), Bytes(image.begin() + 2048, image.begin() + 4096));

    const auto rows = CsvRows(ReadFileBytes(log));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], "time");
    const std::string sha = ToHex(Sha256(std::string(image.begin(), image.end())));
    const char* outcomes[] = {"finished", "failed", "finished"};
    for (size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 14u);
        EXPECT_THAT(rows[i][0], testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2}"));
        EXPECT_EQ(rows[i][1], sim.SlavePath());  // a --device run is logged by its path
        EXPECT_EQ(rows[i][2], sim.SlavePath());
        EXPECT_EQ(rows[i][3], "244");
        EXPECT_EQ(rows[i][4], "1");
        EXPECT_EQ(rows[i][5], "0x0100");
        EXPECT_EQ(rows[i][7], sha);
        EXPECT_EQ(rows[i][8], i == 2 ? "0" : "2");
        EXPECT_EQ(rows[i][9], outcomes[i - 1]);
    }
    EXPECT_EQ(rows[2][10], "Низкое питание устройства(1).");
}

// The last of the JSON Lines a run printed: its result.
nlohmann::json LastJsonLine(const std::string& out)
{
    const auto end = out.find_last_not_of('\n');
    const auto start = out.rfind('\n', end);
    return nlohmann::json::parse(out.substr(start == std::string::npos ? 0 : start + 1));
}

// A port as people type it: a number or COMn in any case from the table, a path as --device.
// The result names the port the way it came.
TEST_F(CliTest, ThePortIsTakenAsPeopleTypeItAndNamedAsItCame)
{
    const fs::path program = ProgramInFolder();
    WriteFileBytes(folder / "armloader.ini", "[Ports]\r\nCOM5=" + sim.SlavePath() + "\r\n");
    struct Case {
        std::string Port;
        int ExitCode;
        std::string Named;  // the result's port
    };
    const Case cases[] = {
        {"5", 0, "COM5"},     {"COM5", 0, "COM5"}, {"com5", 0, "COM5"}, {sim.SlavePath(), 0, sim.SlavePath()},
        {"COM", 2, ""},       {"COM33", 2, ""},    {"0", 2, ""},        {"ttyUSB0", 2, ""},
        {"COM5x", 2, ""},     {"", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Port);
        const CliResult r = Run({"--identify", "--port", c.Port, "--wait-seconds", "5", "--json"}, program);
        ASSERT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        if (c.ExitCode != 0) {
            EXPECT_THAT(r.Err, HasSubstr("armloader-cli --help"));
            continue;
        }
        EXPECT_EQ(LastJsonLine(r.Out)["port"], c.Named);
    }
    // A path given to --port is --device: the two together are one port too many.
    EXPECT_EQ(Run({"--device", sim.SlavePath(), "--port", sim.SlavePath(), "x.rom"}).ExitCode, 2);
}

// The log tells the wait for the board apart from its write: a bootloader that answers late
// lengthens "seconds" only.
TEST_F(CliTest, TheLogNamesADevicePortByItsPathAndTimesTheWriteFromTheAnswer)
{
    const std::string log = (folder / "line.csv").string();
    constexpr int unanswered = 6;  // each costs at least the 100 ms reply time-out
    sim.IgnoreIdentify(unanswered);

    const CliResult r = Run({"--port", sim.SlavePath(), "--log", log, "--json", WriteImage(MakeImage(2048))});

    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto rows = CsvRows(ReadFileBytes(log));
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 14u);
    EXPECT_EQ(rows[0][1], "port");
    EXPECT_EQ(rows[0][12], "write seconds");
    EXPECT_EQ(rows[0][13], "code");
    EXPECT_EQ(rows[1][13], "finished");
    EXPECT_EQ(rows[1][1], sim.SlavePath());
    EXPECT_EQ(rows[1][2], sim.SlavePath());
    const double seconds = std::stod(rows[1][11]);
    const double write = std::stod(rows[1][12]);
    EXPECT_GT(write, 0.0);
    EXPECT_GE(seconds - write, unanswered * 0.1 - 0.1);
    const auto result = LastJsonLine(r.Out);
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["port"], sim.SlavePath());
    EXPECT_LT(result["write_seconds"].get<double>(), result["seconds"].get<double>());
}

// The end line of a board in colour on a terminal only, and never under NO_COLOR; a failure says
// what to do next wherever the output goes.
TEST_F(CliTest, TheEndLineIsColouredOnATerminalUnlessNoColorAndAFailureSaysWhatNext)
{
    const std::string wrongType = WriteImage(MakeImage(2048, 2));
    const struct {
        bool Terminal;
        std::string NoColor;  // empty: not set
        bool Colour;
    } cases[] = {{true, "", true}, {true, "1", false}, {false, "", false}, {false, "1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Terminal) + " NO_COLOR=" + c.NoColor);
        PtyPair screen;
        const int slave = open(screen.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        std::vector<std::string> args = {"-u", "NO_COLOR", "TERM=xterm"};
        if (!c.NoColor.empty())
            args = {"TERM=xterm", "NO_COLOR=" + c.NoColor};
        for (const std::string& a : {std::string(ARMLOADER_CLI), std::string("--device"), sim.SlavePath(), wrongType})
            args.push_back(a);
        CliResult r = CliProcess("/usr/bin/env", args, folder, budget, c.Terminal ? slave : -1).Wait();
        close(slave);
        if (c.Terminal) {
            char buffer[8192];
            fcntl(screen.Master(), F_SETFL, O_NONBLOCK);
            for (ssize_t n; (n = read(screen.Master(), buffer, sizeof buffer)) > 0;)
                r.Out.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(r.ExitCode, 1) << r.Err;
        EXPECT_THAT(r.Out, HasSubstr("не та прошивка"));
        EXPECT_THAT(r.Out, HasSubstr("возьмите файл прошивки для её типа и версии"));
        EXPECT_EQ(r.Out.find("\x1b[1;31mПлата 1:") != std::string::npos, c.Colour) << r.Out;
        EXPECT_EQ(r.Out.find('\x1b') != std::string::npos, c.Colour) << r.Out;
    }
}

// The bar on a terminal of 50 columns, narrowed to 40 during the pages (the terminal tells the
// program so by SIGWINCH): every line it draws fits, and no empty bar is left above the pages.
TEST_F(CliTest, TheBarOnATerminalFitsItsWidthAndFollowsItsChange)
{
    sim.ThrottleOutput(115200);  // about a quarter of a second a page: time to narrow the window
    PtyPair screen;
    const int slave = open(screen.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 50;
    ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &size), 0);
    std::string output;
    const auto drain = [&] {
        char buffer[8192];
        for (ssize_t n; (n = read(screen.Master(), buffer, sizeof buffer)) > 0;)
            output.append(buffer, static_cast<size_t>(n));
    };
    fcntl(screen.Master(), F_SETFL, O_NONBLOCK);
    CliProcess cli("/usr/bin/env", {"TERM=xterm", "NO_COLOR=1", ARMLOADER_CLI, "--device", sim.SlavePath(),
                                    WriteImage(MakeImage(6 * 2048))},
                   folder, budget, slave);
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, budget.Left()));
    size.ws_col = 40;
    ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &size), 0);
    cli.Signal(SIGWINCH);
    const std::size_t pagesAtResize = sim.Log().Count(cmdWritePage);
    const CliResult r = cli.Wait();
    close(slave);
    drain();

    ASSERT_EQ(r.ExitCode, 0) << r.Err << output;
    ASSERT_LT(pagesAtResize, 5u) << "the pages went by before the window was narrowed";
    // Each draw of the bar starts at the line's start: a piece between two of them is one draw.
    std::vector<std::string> draws;
    std::string piece;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\x1b') {
            i = output.find('K', i);
            continue;
        }
        if (output[i] == '\r' || output[i] == '\n') {
            if (!piece.empty())
                draws.push_back(piece);
            piece.clear();
            continue;
        }
        piece += output[i];
    }
    const auto last = std::find_if(draws.rbegin(), draws.rend(), [](const std::string& d) { return d.find("6/6") != std::string::npos; });
    ASSERT_NE(last, draws.rend()) << output;
    EXPECT_LE(TerminalColumnsOf(*last), 39) << *last;
    for (const std::string& d : draws) {
        if (d.find('%') != std::string::npos) {
            EXPECT_LE(TerminalColumnsOf(d), 49) << d;
        }
    }
    // The line before the pages' plan is the stage, not a bar left behind.
    const std::vector<std::string> lines = TerminalScreen(output);
    const auto plan = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Страниц: 6"); });
    ASSERT_NE(plan, lines.begin()) << output;
    ASSERT_NE(plan, lines.end()) << output;
    EXPECT_EQ(plan[-1], "Загрузка прошивки...") << output;
}

// --quiet: the end line of the board, and errors; no stages, no bar, no information.
TEST_F(CliTest, QuietKeepsOnlyErrorsAndTheEndLine)
{
    const CliResult r = Run({"--device", sim.SlavePath(), "--quiet", WriteImage(MakeImage(2048))});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, ::testing::MatchesRegex("Плата 1: тип 1, версия 0x0100, окончена, 1 страница, [0-9.]+ с.\n"));
    EXPECT_EQ(r.Err, "");

    const CliResult wrong = Run({"--device", sim.SlavePath(), "-q", WriteImage(MakeImage(2048, 2))});
    EXPECT_EQ(wrong.ExitCode, 1);
    EXPECT_THAT(wrong.Err, HasSubstr("Тип МК не совпадает: у устройства 1, в файле 2"));
    EXPECT_THAT(wrong.Out, ::testing::StartsWith("Плата 1: тип 1, версия 0x0100, не та прошивка, 0 страниц"));
}

TEST_F(CliTest, ABoardThatStaysInItsBootloaderIsNotLoadedTwice)
{
    CliProcess cli(ARMLOADER_CLI, {"--device", sim.SlavePath(), "--repeat", WriteImage(MakeImage(2048))}, folder, budget);
    ASSERT_TRUE(cli.WaitForOutput("Снимите плату"));
    const size_t identifies = sim.Log().Count(cmdIdentify);
    // Several rounds of asking whether the board has gone, each answered.
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdIdentify, identifies + 3, budget.Left()));
    cli.Interrupt();
    const CliResult r = cli.Wait();

    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(SentRequests(sim.Log().Frames(), cmdWritePage), 1u);
    EXPECT_EQ(SentRequests(sim.Log().Frames(), cmdFinish), 1u);
    EXPECT_THAT(r.Out, HasSubstr("Итог: плат 1, окончено 1,"));
}

TEST_F(CliTest, StationsOnOnePcShareOneLogAndEveryRowStaysWhole)
{
    BootSim other;
    sim.SwapBoardAfterFinish(BoardSwap);
    other.SwapBoardAfterFinish(BoardSwap);
    const std::string log = (folder / "shared.csv").string();
    const std::string image = WriteImage(MakeImage(2048));
    TempFolder otherFolder;
    CliProcess first(ARMLOADER_CLI, {"--device", sim.SlavePath(), "--repeat", "--count", "3", "--log", log, image},
                     folder, budget);
    CliProcess second(ARMLOADER_CLI,
                      {"--device", other.SlavePath(), "--repeat", "--count", "3", "--log", log, image}, otherFolder, budget);

    EXPECT_EQ(first.Wait().ExitCode, 0);
    EXPECT_EQ(second.Wait().ExitCode, 0);
    const auto rows = CsvRows(ReadFileBytes(log));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0][0], "time");
    std::map<std::string, int> perPort;
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 14u) << i;
        EXPECT_EQ(rows[i][9], "finished");
        ++perPort[rows[i][2]];
    }
    EXPECT_EQ(perPort[sim.SlavePath()], 3);
    EXPECT_EQ(perPort[other.SlavePath()], 3);
}

TEST_F(CliTest, ALogThatCannotBeWrittenStopsTheRunBeforeTheFirstBoard)
{
    const std::string image = WriteImage(MakeImage(2048));
    for (const fs::path& log : {folder / "no-such-folder" / "log.csv", folder.Path()}) {
        SCOPED_TRACE(log);
        const CliResult r = Run({"--device", sim.SlavePath(), "--repeat", "--log", log.string(), image});

        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_THAT(r.Err, HasSubstr("Не могу писать в файл " + log.string()));
    }
    EXPECT_TRUE(sim.Log().Frames().empty());
}

// The tool's trace: the frames it sent, read back from the file, against the frames bootsim received.
TEST_F(CliTest, TheTraceHoldsEveryFrameAsTheDeviceGotItWithItsEchoAndReply)
{
    const fs::path trace = folder / "trace.txt";
    const CliResult r = Run({"--device", sim.SlavePath(), "--trace", trace.string(), WriteImage(MakeImage(2048))});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;

    std::vector<Bytes> sent;
    std::vector<std::string> names;
    size_t echoes = 0;
    size_t replies = 0;
    double last = 0;
    std::istringstream lines(ReadFileBytes(trace));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        double ms = -1;
        std::string direction;
        fields >> ms >> direction;
        EXPECT_GE(ms, last) << line;
        last = ms;
        Bytes bytes;
        std::string word;
        while (fields >> word && word.size() == 2 && std::isxdigit(word[0]) && std::isxdigit(word[1]))
            bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
        if (direction == "->") {
            sent.push_back(bytes);
            names.push_back(word);
        } else if (direction == "<-") {
            std::string mark;
            fields >> mark;
            (mark == "echo" ? echoes : replies) += 1;
            if (mark == "echo") {
                EXPECT_EQ(bytes, sent.back()) << line;
            }
        } else {
            EXPECT_EQ(direction, "--") << line;  // events: the port opened and closed
        }
    }
    const std::vector<SimFrame> logged = sim.Log().Frames();
    ASSERT_EQ(sent.size(), logged.size());
    for (size_t i = 0; i < logged.size(); ++i) {
        EXPECT_EQ(sent[i], logged[i].Raw) << i;
        EXPECT_EQ(names[i], BootCommandName(logged[i].Command)) << i;
    }
    EXPECT_EQ(echoes, logged.size());
    EXPECT_EQ(replies, logged.size());
    EXPECT_EQ(SentRequests(logged, cmdLoadPiece), 64u);
}

// Whether prompt replies get no note rests on wall time, which a loaded machine stretches: the
// threshold is LatencyNoteTest's, on fixed numbers.
TEST_F(CliTest, TheLatencyNoteAppearsWhenRepliesAreHeldBack)
{
    // Bytes paced as a 19200-baud line carries them, so that replies take their line time.
    sim.ThrottleOutput(19200);
    sim.SetReplyDelay(16);
    const CliResult r = Run({"--device", sim.SlavePath(), WriteImage(MakeImage(2048))});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("позже своего времени на линии; за эту плату это "));
}

TEST_F(CliTest, ThePortListShowsTheSettingsPortsAndWhoHoldsThemWithoutOpeningThem)
{
    const fs::path program = ProgramInFolder();
    BootSim held;
    HoldWithLock(held.SlavePath());
    WriteFileBytes(folder / "armloader.ini", "[Ports]\r\nCOM5=" + sim.SlavePath() + "\r\nCOM6=" +
                                                 (folder / "no-such-tty").string() + "\r\nCOM7=" +
                                                 held.SlavePath() + "\r\nCOM8=/dev/null\r\n");
    const OpenWatch freeOpens(sim.SlavePath()), heldOpens(held.SlavePath());

    const CliResult r = Run({"--list-ports"}, program);

    EXPECT_EQ(freeOpens.Opens(), 0);
    EXPECT_EQ(heldOpens.Opens(), 0);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("COM5\t" + sim.SlavePath() + "\tпсевдотерминал\n"));
    EXPECT_THAT(r.Out, Not(HasSubstr("COM6")));
    EXPECT_THAT(r.Out, HasSubstr("COM7\t" + held.SlavePath() + "\tпсевдотерминал\tзанят: "));
    EXPECT_THAT(r.Out, HasSubstr("(pid " + std::to_string(getpid()) + ")\n"));
    // A wrong entry shows as such.
    EXPECT_THAT(r.Out, HasSubstr("COM8\t/dev/null\tэто не последовательный порт.\n"));

    // A stable name, such as the links under /dev/serial/by-id, is a port like its device.
    const fs::path stable = folder / "usb-Example_RS-485_Cable-if00-port0";
    fs::create_symlink(sim.SlavePath(), stable);
    const CliResult byName = Run({"--device", stable.string(), WriteImage(MakeImage(2048))});
    EXPECT_EQ(byName.ExitCode, 0) << byName.Err;
}

// Data in two runs with a gap, as a compiler's output spells it in each format.
struct MadeInput {
    std::string Name;
    std::string Text;
    std::vector<std::string> Args;
};

std::vector<MadeInput> InputsOf(const Bytes& low, uint32_t highOffset, const Bytes& high)
{
    std::string hex = HexRecord(4, 0, {0x08, 0x00});
    std::string srec = SRecord(0, 0, {'f', 'w'});
    for (const auto& [offset, run] : {std::pair{0u, &low}, std::pair{highOffset, &high}})
        for (size_t i = 0; i < run->size(); i += 16) {
            const Bytes piece(run->begin() + i, run->begin() + std::min(run->size(), i + 16));
            hex += HexRecord(0, static_cast<uint16_t>(offset + i), piece);
            srec += SRecord(3, static_cast<uint32_t>(BaseAddress + offset + i), piece);
        }
    Bytes binary(highOffset + high.size(), 0xFF);
    std::copy(low.begin(), low.end(), binary.begin());
    std::copy(high.begin(), high.end(), binary.begin() + highOffset);
    return {{"fw.hex", hex + HexRecord(1, 0, {}), {}},
            {"fw.s37", srec + SRecord(7, BaseAddress, {}), {}},
            {"fw.bin", std::string(binary.begin(), binary.end()), {"--base-address", "0x08000000"}},
            // The high run's first values loaded behind the code, to run elsewhere (as .data).
            {"fw.elf", ElfFile({{BaseAddress, BaseAddress, low}, {0x20000000, BaseAddress + highOffset, high}}), {}}};
}

TEST_F(CliTest, AMadeImageDownloadsIntoTheDeviceAsTheInputPlusErasedPadding)
{
    Bytes low(1000), high(1300);
    for (size_t i = 0; i < low.size(); ++i)
        low[i] = static_cast<uint8_t>(i * 7 + 3);
    for (size_t i = 0; i < high.size(); ++i)
        high[i] = static_cast<uint8_t>(i * 13 + 1);
    constexpr uint32_t HighOffset = 1500;
    Bytes expected(4096, 0xFF);
    std::copy(low.begin(), low.end(), expected.begin());
    std::copy(high.begin(), high.end(), expected.begin() + HighOffset);
    const char* formats[] = {"Intel HEX", "Motorola S-record", "двоичный", "ELF"};
    for (const char* variant : {"244", "252"}) {
        const auto inputs = InputsOf(low, HighOffset, high);
        // 252 reopens its port 5 s after each run: one format there is enough.
        const size_t formatsTried = std::string(variant) == "252" ? 1 : inputs.size();
        for (size_t k = 0; k < formatsTried; ++k) {
            const MadeInput& input = inputs[k];
            SCOPED_TRACE(std::string(variant) + " " + input.Name);
            WriteFileBytes(folder / input.Name, input.Text);
            const std::string rom = (folder / "made.rom").string();
            std::vector<std::string> args = {"--make-rom", (folder / input.Name).string(), "--out", rom, "--mcu-type",
                                             "1", "--fw-version", "0x0100", "--variant", variant};
            args.insert(args.end(), input.Args.begin(), input.Args.end());
            const CliResult made = Run(args);
            ASSERT_EQ(made.ExitCode, 0) << made.Err;
            EXPECT_THAT(made.Out, HasSubstr(std::string("как ") + formats[k] + ": "));
            const Bytes trailer = RomTrailer(1, 0x0100, BaseAddress);
            Bytes image = expected;
            image.insert(image.end(), trailer.begin(), trailer.end());
            EXPECT_EQ(ReadFileBytes(rom), std::string(image.begin(), image.end()));

            BootSim device;
            const CliResult r = Run({"--device", device.SlavePath(), "--variant", variant, rom});
            EXPECT_EQ(r.ExitCode, 0) << r.Err;
            EXPECT_THAT(r.Out, Not(HasSubstr("не будут записаны")));
            const uint32_t at = BaseAddress + (std::string(variant) == "252" ? 0x80000000u : 0);
            EXPECT_EQ(device.ReadFlash(at, expected.size()), expected);
            EXPECT_EQ(device.FlashCopy().Pages().size(), std::string(variant) == "252" ? 1u : 2u);
        }
    }
}

TEST_F(CliTest, MakingAnImageTellsTheStartAddressItPassesOverUnlessQuiet)
{
    // A start segment address record (03), CS:IP 0x0000:0x4041, as 16-bit segmented HEX has it.
    WriteFileBytes(folder / "fw.hex", HexRecord(0, 0x4000, {1, 2}) + HexRecord(3, 0, {0, 0, 0x40, 0x41}) +
                                          HexRecord(1, 0, {}));
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        std::vector<std::string> args = {"--make-rom", (folder / "fw.hex").string(), "--out",
                                         (folder / "made.rom").string(), "--mcu-type", "1", "--fw-version", "1"};
        if (quiet)
            args.push_back("--quiet");
        const CliResult r = Run(args);
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        const std::string told = "\nСтартовый адрес 0x00004041 из файла пропущен: в образе его нет.\n";
        if (quiet) {
            EXPECT_THAT(r.Out, Not(HasSubstr("Стартовый адрес")));
        } else {
            EXPECT_THAT(r.Out, HasSubstr(told));
        }
        Bytes image(2048, 0xFF);
        image[0] = 1;
        image[1] = 2;
        const Bytes trailer = RomTrailer(1, 1, 0x4000);
        image.insert(image.end(), trailer.begin(), trailer.end());
        EXPECT_EQ(ReadFileBytes(folder / "made.rom"), std::string(image.begin(), image.end()));
    }
}

TEST_F(CliTest, AnInputThatCannotBeMadeIntoAnImageExitsTwoAndWritesNothing)
{
    const std::string good = HexRecord(0, 0, {1, 2, 3}) + HexRecord(1, 0, {});
    const fs::path hex = folder / "fw.hex";
    WriteFileBytes(hex, good);
    const fs::path twin = folder / "twin.hex";
    fs::create_hard_link(hex, twin);
    const fs::path kept = folder / "kept.rom";
    struct Case {
        std::string Name;
        std::string Input;  // written to in.hex or in.bin when not empty
        std::string InputFile;
        std::string Out;
        std::vector<std::string> Extra;
        std::string Message;
    };
    const Case cases[] = {
        {"a broken checksum", HexRecord(0, 0, {1}) + HexRecord(0, 1, {2}, 1) + HexRecord(1, 0, {}), "in.hex",
         "out.rom", {}, "in.hex, строка 2: неверная контрольная сумма"},
        {"an overlap", HexRecord(0, 0, {1, 2}) + HexRecord(0, 1, {2}) + HexRecord(1, 0, {}), "in.hex", "out.rom", {},
         "строка 2: данные по адресу 0x00000001 уже заданы выше"},
        {"a cut file", HexRecord(0, 0, {1, 2}), "in.hex", "out.rom", {}, "нет записи конца файла"},
        {"data below the base address", good, "in.hex", "out.rom", {"--base-address", "1"}, "ниже базового адреса"},
        {"a HEX name on binary content", "", "in.hex", "out.rom", {}, "назван как Intel HEX"},
        {"binary without a base address", "", "in.bin", "out.rom", {}, "--base-address"},
        {"the input as output", "", hex.string(), hex.string(), {}, "называет сам входной файл"},
        {"another name of the input", "", hex.string(), twin.string(), {}, "называет сам входной файл"},
        {"a broken input over an old image", HexRecord(0, 0, {1}, 1), "in.hex", kept.string(), {}, "строка 1"},
        {"data that a download would take for HEX", [] {
             const std::string end = HexRecord(1, 0, {});
             return HexRecord(0, 0, Bytes(end.begin(), end.end())) + end;
         }(), "in.hex", "out.rom", {}, "первые байты образа читаются как Intel HEX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(kept, "old image");
        const fs::path input = c.Input.empty() ? fs::path(c.InputFile) : folder / c.InputFile;
        if (!c.Input.empty())
            WriteFileBytes(input, c.Input);
        const fs::path out = fs::path(c.Out).is_absolute() ? fs::path(c.Out) : folder / c.Out;
        std::vector<std::string> args = {"--make-rom", input.string(), "--out", out.string(), "--mcu-type", "1",
                                         "--fw-version", "1"};
        args.insert(args.end(), c.Extra.begin(), c.Extra.end());

        const CliResult r = Run(args);

        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_THAT(r.Err, HasSubstr(c.Message));
        EXPECT_EQ(r.Out, "");
        EXPECT_FALSE(fs::exists(folder / "out.rom"));
        EXPECT_EQ(ReadFileBytes(kept), "old image");
        EXPECT_EQ(ReadFileBytes(hex), good);
        // No temporary file is left behind either.
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".tmp")));
        if (!c.Input.empty())
            fs::remove(input);
    }
}

TEST_F(CliTest, InfoShowsWhatAnImageHoldsAndADownloadWarnsOfTheBytesItDoesNotWrite)
{
    const Bytes image = MakeImage(2048 + 100);
    const std::string path = WriteImage(image);
    const std::string sha = ToHex(Sha256(std::string(image.begin(), image.end())));

    const CliResult info = Run({"--info", path});
    EXPECT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_EQ(info.Out, "Образ: " + path +
                            "\nРазмер: 2155 байт\nТип МК: 1 (0x01)\nВерсия: 0x0100\nБазовый адрес: 0x08000000\n"
                            "Страница: 2048 байт\nЦелых страниц (записываются): 1\n"
                            "Байт после последней целой страницы (не записываются): 100\nSHA-256: " +
                            sha + "\n");
    const CliResult at252 = Run({"--info", "--variant", "252", path});
    EXPECT_THAT(at252.Out, HasSubstr("Страница: 4096 байт\nЦелых страниц (записываются): 0\n"
                                     "Байт после последней целой страницы (не записываются): 2148\n"));
    WriteFileBytes(folder / "short.rom", "123456");
    const CliResult shortFile = Run({"--info", (folder / "short.rom").string()});
    EXPECT_EQ(shortFile.ExitCode, 1);
    EXPECT_THAT(shortFile.Err, HasSubstr("нет концевика"));

    // Erased flash past the last page is only told; program there is refused (below).
    Bytes erasedTail = image;
    std::fill_n(erasedTail.begin() + 2048, 100, 0xFF);
    const CliResult r = Run({"--device", sim.SlavePath(), WriteImage(erasedTail)});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("0%\nВнимание: 100 байт после последней целой страницы (2048 байт) не будут "
                                 "записаны: записываются только целые страницы.\nСтраниц: 1 по 2048 байт"));
    EXPECT_EQ(sim.FlashPage(BaseAddress), Bytes(image.begin(), image.begin() + 2048));
}

TEST_F(CliTest, ACompilersOutputOrProgramPastTheLastPageIsNeverLoaded)
{
    // An image made for 244: 5008 bytes of code in three 2048-byte pages, then the trailer.
    Bytes made(3 * 2048, 0xFF);
    for (size_t i = 0; i < 5008; ++i)
        made[i] = static_cast<uint8_t>(i % 255);  // never 0xFF: every byte of code counts
    const Bytes trailer = RomTrailer(1, 0x0100, BaseAddress);
    made.insert(made.end(), trailer.begin(), trailer.end());
    const std::string code = "0123456789ABCDEF";
    const std::string hex = HexRecord(0, 0, Bytes(code.begin(), code.end())) + HexRecord(1, 0, {});
    const std::string elf = ElfFile({{BaseAddress, BaseAddress, Bytes(3000, 0x11)}});
    const std::string makeRom = "(armloader-cli --make-rom)";
    struct Case {
        std::string Name;
        std::vector<std::string> Args;
        std::string File;
        std::string Message;
        bool Answered;  // refused once the bootloader told its page size, before erasing
    };
    const Case cases[] = {
        {"244's image at 252", {"--variant", "252"}, std::string(made.begin(), made.end()),
         "после последней целой страницы (4096 байт) остаётся 2048 байт, из них 912 не 0xFF: эта часть программы "
         "не была бы записана. Загрузка не начата. Размер файла ровно под страницы по 2048 байт: похоже, образ "
         "сделан для загрузчика 244.", false},
        {"Intel HEX", {}, hex, "— это Intel HEX, а не образ .rom: его надо сначала преобразовать в .rom " + makeRom,
         false},
        {"S-records", {}, SRecord(1, 0, {1, 2}) + SRecord(9, 0, {}), "— это Motorola S-record, а не образ .rom",
         false},
        {"ELF at 241", {"--variant", "241"}, elf, "— это ELF, а не образ .rom", false},
        {"--info of HEX", {"--info"}, hex, makeRom, false},
        {"240 before the answer, at the smallest page", {"--variant", "240", "--clock", "7372800"}, std::string(300, 1),
         "(64 байт) остаётся 44 байт", false},
        {"240 once the type tells the page", {"--variant", "240", "--clock", "7372800"}, std::string(320, 1),
         "(256 байт) остаётся 64 байт, из них 64 не 0xFF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BootSim device;
        WriteFileBytes(folder / "firmware.rom", c.File);
        std::vector<std::string> args = c.Args;
        if (c.Args.empty() || c.Args.front() != "--info")
            args.insert(args.begin(), {"--device", device.SlavePath()});
        args.push_back((folder / "firmware.rom").string());

        const CliResult r = Run(args);

        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_THAT(r.Err, HasSubstr(c.Message));
        EXPECT_THAT(r.Out, Not(HasSubstr("Загрузка окончена.")));
        EXPECT_TRUE(device.FlashCopy().Pages().empty());
        const auto frames = device.Log().Frames();
        if (!c.Answered) {
            EXPECT_TRUE(frames.empty());
        }
        for (const auto& frame : frames)
            EXPECT_EQ(frame.Command, cmdIdentify);
    }
}


TEST_F(CliTest, IdentifyPrintsTheAnswerAndSendsNothingButIdentify)
{
    SimIdentity identity;
    identity.McuType = 7;
    identity.Version = 0x0201;
    identity.TypeCode = 916;
    identity.Head = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02};
    const struct {
        std::vector<std::string> Args;
        std::string Answer;
    } cases[] = {
        {{"--variant", "244"}, "Переподключите питание МК\nТип МК: 7, версия 0x0201.\n"},
        {{"--variant", "252"}, "Тип МК: 7, версия 0x0201.\n"},
        {{"--variant", "240", "--clock", "7372800"}, "Код типа МК: 916 (0x0394): страница 128 байт, образ до 15360 байт.\n"},
        {{"--variant", "241"}, "Первые 6 байт программы устройства: DE AD BE EF 01 02.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        BootSim device;
        for (const uint8_t address : {240, 241, 244, 252})
            device.SetIdentity(address, identity);
        std::vector<std::string> args = {"--identify", "--device", device.SlavePath()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());

        const CliResult r = Run(args);

        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_THAT(r.Out, HasSubstr(c.Answer));
        const auto frames = device.Log().Frames();
        ASSERT_FALSE(frames.empty());
        for (const SimFrame& frame : frames)
            EXPECT_EQ(frame.Command, cmdIdentify);
        EXPECT_TRUE(device.FlashCopy().Pages().empty());
    }

    sim.SetSilent(true);
    const CliResult silent = Run({"--identify", "--device", sim.SlavePath(), "--wait-seconds", "1"});
    EXPECT_EQ(silent.ExitCode, 3);
    EXPECT_THAT(silent.Err, HasSubstr("Загрузчик не ответил за 1 с."));
}

// Standard output parsed line by line: every line must be one JSON value.
std::vector<nlohmann::json> JsonLines(const std::string& out)
{
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        try {
            lines.push_back(nlohmann::json::parse(line));
        } catch (const nlohmann::json::exception& e) {
            ADD_FAILURE() << "not JSON: " << line << " (" << e.what() << ")";
        }
    }
    return lines;
}

std::vector<std::string> EventsOf(const std::vector<nlohmann::json>& lines)
{
    std::vector<std::string> events;
    for (const auto& line : lines)
        events.push_back(line.value("event", ""));
    return events;
}

TEST_F(CliTest, CheckComparesTheDeviceWithTheImageAndWritesNothing)
{
    // bootsim: type 1, version 0x0100; at 240 type code 663 (256-byte pages, images up to 126976 bytes).
    const auto image = [](size_t body, uint8_t type, uint16_t version) {
        Bytes bytes(body, 0x5A);
        const Bytes trailer = RomTrailer(type, version, BaseAddress);
        bytes.insert(bytes.end(), trailer.begin(), trailer.end());
        return bytes;
    };
    const std::vector<std::string> at240 = {"--variant", "240", "--clock", "7372800"};
    struct Case {
        std::string Name;
        std::vector<std::string> Args;
        Bytes Image;
        int ExitCode;
        std::string Outcome;
        std::string Message;
        std::string NotSaid;
    };
    const Case cases[] = {
        {"a match", {}, image(2048, 1, 0x0100), 0, "compatible",
         "Загрузка была бы принята: тип МК 1 и версия ПО 0x0100 совпадают с файлом, 1 страница по 2048 байт. Ничего не "
         "записано.", "не совпадает"},
        {"the type differs", {}, image(2048, 2, 0x0100), 1, "mismatch",
         "Тип МК не совпадает: у устройства 1, в файле 2 (версия 0x0100 у обоих).", "Версия ПО не"},
        {"the version differs", {}, image(2048, 1, 0x0201), 1, "mismatch",
         "Версия ПО не совпадает: у устройства 0x0100, в файле 0x0201 (тип МК 1 у обоих).", "Тип МК не совпадает"},
        {"both differ", {}, image(2048, 2, 0x0201), 1, "mismatch",
         "Не совпадают ни тип МК, ни версия ПО: устройство — тип 1, версия 0x0100; файл — тип 2, версия 0x0201.", ""},
        {"252 matches", {"--variant", "252"}, image(4096, 1, 0x0100), 0, "compatible", "1 страница по 4096 байт", ""},
        {"240 within its type's limit", at240, Bytes(512, 1), 0, "compatible",
         "код типа МК 663, образ 512 байт из 126976 возможных, 2 страницы по 256 байт", ""},
        {"240 too long for its type", at240, Bytes(126976 + 256, 1), 1, "mismatch",
         "Образ длиннее, чем берёт устройство с кодом типа 663: 127232 байт, а можно до 126976.", ""},
        {"240 another type required", {"--variant", "240", "--clock", "7372800", "--type", "664", "--check-type"},
         Bytes(512, 1), 1, "mismatch", "Код типа МК устройства 663, а требуется 664.", ""},
        {"241", {"--variant", "241"}, Bytes(1536, 1), 0, "compatible", "1 страница по 1536 байт", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BootSim device;
        std::vector<std::string> args = {"--check", "--json", "--device", device.SlavePath()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        args.push_back(WriteImage(c.Image));

        const CliResult r = Run(args);

        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        EXPECT_THAT(r.Err, HasSubstr(c.Message));
        if (!c.NotSaid.empty()) {
            EXPECT_THAT(r.Err, Not(HasSubstr(c.NotSaid)));
        }
        const auto lines = JsonLines(r.Out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["event"], "result");
        EXPECT_EQ(lines.back()["outcome"], c.Outcome);
        EXPECT_EQ(lines.back()["exit_code"], c.ExitCode);
        // Asked who it is, and nothing more: no erase, no piece, no page, no Finish.
        EXPECT_GE(device.Log().Count(cmdIdentify), 1u);
        EXPECT_EQ(device.Log().Frames().size(), device.Log().Count(cmdIdentify));
        EXPECT_TRUE(device.FlashCopy().Pages().empty());
    }
    BootSim silent;
    silent.SetSilent(true);
    const CliResult r = Run({"--check", "--device", silent.SlavePath(), "--wait-seconds", "1", WriteImage(image(2048, 1, 0x0100))});
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_THAT(r.Err, HasSubstr("Загрузчик не ответил за 1 с."));
}

TEST_F(CliTest, JsonPutsOnlyJsonOnStandardOutputAndTellsEachStep)
{
    using Events = std::vector<std::string>;
    Bytes image = MakeImage(2 * 2048 + 100);
    std::fill_n(image.begin() + 2 * 2048, 100, 0xFF);  // erased flash past the pages: only warned of
    const std::string path = WriteImage(image);
    const std::string sha = ToHex(Sha256(std::string(image.begin(), image.end())));

    const CliResult r = Run({"--device", sim.SlavePath(), "--json", path});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const auto lines = JsonLines(r.Out);
    ASSERT_EQ(EventsOf(lines), (Events{"waiting", "identified", "warning", "page", "page", "result"}));
    EXPECT_EQ(lines[1], nlohmann::json::parse(R"({"event":"identified","variant":244,"mcu_type":1,"version":256})"));
    EXPECT_EQ(lines[2]["unwritten_bytes"], 100);
    EXPECT_THAT(lines[2]["message"].get<std::string>(), HasSubstr("100 байт"));
    EXPECT_EQ(lines[4]["index"], 1);
    EXPECT_EQ(lines[4]["pages"], 2);
    EXPECT_GT(lines[4]["bytes_per_second"].get<double>(), 0);
    const auto& result = lines[5];
    EXPECT_EQ(result["outcome"], "finished");
    EXPECT_EQ(result["exit_code"], 0);
    EXPECT_EQ(result["message"], "Загрузка окончена. Устройство подтвердило запись каждой страницы; прочитать "
                                 "память обратно протокол не позволяет.");
    EXPECT_EQ(result["pages"], 2);
    EXPECT_EQ(result["image_sha256"], sha);
    EXPECT_EQ(result["mcu_type"], 1);
    EXPECT_EQ(result["version"], 256);
    EXPECT_TRUE(result["seconds"].is_number());
    // The text for people, on standard error.
    EXPECT_THAT(r.Err, HasSubstr("Порт: " + sim.SlavePath()));
    EXPECT_THAT(r.Err, HasSubstr("Загрузка окончена."));

    const Bytes other = MakeImage(2048, 2);
    WriteFileBytes(folder / "other.rom", std::string(other.begin(), other.end()));
    const CliResult mismatch = Run({"--device", sim.SlavePath(), "--json", (folder / "other.rom").string()});
    EXPECT_EQ(mismatch.ExitCode, 1);
    const auto mismatchLines = JsonLines(mismatch.Out);
    ASSERT_EQ(EventsOf(mismatchLines), (Events{"waiting", "identified", "result"}));
    EXPECT_EQ(mismatchLines[2]["outcome"], "mismatch");
    EXPECT_EQ(mismatchLines[2]["exit_code"], 1);
    EXPECT_EQ(mismatchLines[2]["message"], "Тип МК не совпадает: у устройства 1, в файле 2 (версия 0x0100 у обоих).");

    const CliResult identify =
        Run({"--identify", "--device", sim.SlavePath(), "--variant", "240", "--clock", "7372800", "--json"});
    EXPECT_EQ(identify.ExitCode, 0) << identify.Err;
    const auto identifyLines = JsonLines(identify.Out);
    ASSERT_EQ(EventsOf(identifyLines), (Events{"waiting", "identified", "result"}));
    EXPECT_EQ(identifyLines[1]["type_code"], 663);
    EXPECT_EQ(identifyLines[2]["outcome"], "identified");
    EXPECT_TRUE(identifyLines[2]["image_sha256"].is_null());

    const CliResult line = Run({"--device", sim.SlavePath(), "--repeat", "--count", "1", "--json", path});
    EXPECT_EQ(EventsOf(JsonLines(line.Out)),
              (Events{"waiting", "identified", "warning", "page", "page", "result", "tally"}));
    EXPECT_EQ(JsonLines(line.Out).back()["finished"], 1) << line.Out;

    const CliResult refused = Run({"--device", (folder / "no-such-tty").string(), "--json", path});
    EXPECT_EQ(refused.ExitCode, 1);
    const auto refusedLines = JsonLines(refused.Out);
    ASSERT_EQ(EventsOf(refusedLines), (Events{"result"}));
    EXPECT_EQ(refusedLines[0]["outcome"], "failed");
    EXPECT_THAT(refusedLines[0]["message"].get<std::string>(), HasSubstr("такого устройства нет"));
}

TEST_F(CliTest, InfoAndThePortListAsJson)
{
    const Bytes image = MakeImage(2048 + 100);
    const CliResult info = Run({"--info", "--json", WriteImage(image)});
    EXPECT_EQ(info.ExitCode, 0) << info.Err;
    const auto object = JsonLines(info.Out);
    ASSERT_EQ(object.size(), 1u);
    EXPECT_EQ(object[0], nlohmann::json({{"size", 2155},
                                         {"mcu_type", 1},
                                         {"version", 256},
                                         {"base_address", 0x08000000},
                                         {"page_size", 2048},
                                         {"pages", 1},
                                         {"unwritten_bytes", 100},
                                         {"sha256", ToHex(Sha256(std::string(image.begin(), image.end())))}}));

    const fs::path program = ProgramInFolder();
    BootSim held;
    HoldWithLock(held.SlavePath());
    WriteFileBytes(folder / "armloader.ini",
                   "[Ports]\r\nCOM5=" + sim.SlavePath() + "\r\nCOM7=" + held.SlavePath() + "\r\n");
    const CliResult list = Run({"--list-ports", "--json"}, program);
    EXPECT_EQ(list.ExitCode, 0) << list.Err;
    const auto array = JsonLines(list.Out);
    ASSERT_EQ(array.size(), 1u);
    ASSERT_TRUE(array[0].is_array());
    std::map<int, nlohmann::json> ports;
    for (const auto& port : array[0])
        ports[port["port"].get<int>()] = port;
    ASSERT_EQ(ports.count(5), 1u);
    EXPECT_EQ(ports[5]["path"], sim.SlavePath());
    EXPECT_EQ(ports[5]["description"], "псевдотерминал");
    EXPECT_TRUE(ports[5]["by_id"].is_array());
    EXPECT_TRUE(ports[5]["holder"].is_null());
    ASSERT_EQ(ports.count(7), 1u);
    EXPECT_EQ(ports[7]["holder"]["pid"], getpid());
    EXPECT_TRUE(ports[7]["holder"]["name"].is_string());
}

TEST_F(CliTest, FilesNamedTwiceAreRefusedWithExitTwoAndNothingWritten)
{
    const std::string image = WriteImage(MakeImage(2048));
    const std::string imageBytes = ReadFileBytes(image);
    const std::string log = (folder / "boards.csv").string();
    WriteFileBytes(log, "time\r\nkept\r\n");
    fs::create_symlink(image, folder / "link.rom");
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        const char* Options;
    } cases[] = {
        {"trace over the log", {"--trace", log, "--log", log, image}, "--trace и --log"},
        {"trace over the image", {"--trace", image, image}, "--trace и файл прошивки"},
        {"log into the image through a link", {"--log", (folder / "link.rom").string(), image},
         "--log и файл прошивки"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> args = {"--device", sim.SlavePath()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const CliResult r = Run(args);

        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_THAT(r.Err, HasSubstr(std::string(c.Options) + " называют один и тот же файл"));
        EXPECT_EQ(ReadFileBytes(image), imageBytes);
        EXPECT_EQ(ReadFileBytes(log), "time\r\nkept\r\n");
    }
    EXPECT_TRUE(sim.Log().Frames().empty());
}

TEST_F(CliTest, APortPulledUnderThePagesEndsTheRunAtOnceAsPortLostAndLogsIt)
{
    const std::string log = (folder / "line.csv").string();
    const fs::path trace = folder / "trace.txt";
    // Pages enough that a busy machine cannot let the run end before the port goes.
    CliProcess cli(ARMLOADER_CLI,
                   {"--device", sim.SlavePath(), "--log", log, "--trace", trace.string(), WriteImage(MakeImage(64 * 2048))},
                   folder, budget);
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, budget.Left()));
    const std::string path = sim.SlavePath();
    sim.CloseMaster();
    const CliResult r = cli.Wait();

    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_THAT(r.Err, HasSubstr("Порт " + path + " пропал"));
    EXPECT_THAT(r.Err, HasSubstr("Устройство может остаться записанным не полностью."));
    // The loss ended the exchange: no reply wait ran out and no retry round followed.
    EXPECT_THAT(ReadFileBytes(trace), Not(HasSubstr("retry")));
    EXPECT_THAT(ReadFileBytes(trace), Not(HasSubstr(Text(NoLinkMessage))));
    const auto rows = CsvRows(ReadFileBytes(log));
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].size(), 14u);
    EXPECT_EQ(rows[1][9], "port-lost");
}

TEST_F(CliTest, AnAdapterPulledAndPluggedBackBetweenBoardsIsNoBoardAndTheLineGoesOn)
{
    const fs::path port = folder / "ttyUSB0";
    fs::create_symlink(sim.SlavePath(), port);
    const std::string log = (folder / "line.csv").string();
    const Bytes image = MakeImage(2048);
    CliProcess cli(ARMLOADER_CLI,
                   {"--device", port.string(), "--repeat", "--count", "2", "--log", log, WriteImage(image)}, folder, budget);
    ASSERT_TRUE(cli.WaitForOutput("Снимите плату"));
    sim.CloseMaster();
    fs::remove(port);
    const std::string waiting = "недоступен: жду, когда адаптер вернётся";
    ASSERT_TRUE(cli.WaitForOutput(waiting));
    BootSim replugged;
    fs::create_symlink(replugged.SlavePath(), port);
    const CliResult r = cli.Wait();

    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    size_t told = 0;
    for (size_t at = r.Out.find(waiting); at != std::string::npos; at = r.Out.find(waiting, at + 1))
        ++told;
    EXPECT_EQ(told, 1u);
    EXPECT_THAT(r.Out, HasSubstr("Плата 2: тип 1, версия 0x0100, окончена, 1 страница"));
    EXPECT_THAT(r.Out, HasSubstr("Итог: плат 2, окончено 2,"));
    EXPECT_EQ(replugged.FlashPage(BaseAddress), Bytes(image.begin(), image.begin() + 2048));
    const auto rows = CsvRows(ReadFileBytes(log));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][9], "finished");
    EXPECT_EQ(rows[2][9], "finished");
}

TEST_F(CliTest, SigtermAndSighupDuringThePagesFinishTheBoardAndLogItFirst)
{
    const Bytes image = MakeImage(8 * 2048);
    const std::string path = WriteImage(image);
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        sim.SwapBoard(0ms);  // an empty flash
        sim.Log().Clear();
        const fs::path log = folder / (std::to_string(signal) + ".csv");
        CliProcess cli(ARMLOADER_CLI, {"--device", sim.SlavePath(), "--log", log.string(), path}, folder, budget);
        ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, budget.Left()));
        cli.Signal(signal);
        const CliResult r = cli.Wait();

        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_THAT(r.Out, HasSubstr("Ctrl+C: запись страниц продолжается"));
        for (size_t k = 0; k < 8; ++k)
            EXPECT_EQ(sim.FlashPage(BaseAddress + 2048 * k),
                      Bytes(image.begin() + 2048 * k, image.begin() + 2048 * (k + 1)));
        const auto rows = CsvRows(ReadFileBytes(log));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1][9], "finished");
    }
}

TEST_F(CliTest, AReaderThatHasGoneNeverStopsTheDownload)
{
    const Bytes image = MakeImage(2 * 2048);
    const std::string path = WriteImage(image);
    for (const bool traceOnStderr : {false, true}) {
        SCOPED_TRACE(traceOnStderr ? "--trace - into a closed pipe" : "output into a closed pipe");
        sim.SwapBoard(0ms);
        sim.Log().Clear();
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        close(pipeEnds[0]);  // the reader is gone before the first byte
        std::vector<std::string> args = {"--device", sim.SlavePath(), path};
        if (traceOnStderr)
            args.insert(args.begin(), {"--trace", "-"});
        CliProcess cli(ARMLOADER_CLI, args, folder, budget, traceOnStderr ? -1 : pipeEnds[1],
                       traceOnStderr ? pipeEnds[1] : -1);
        close(pipeEnds[1]);
        const CliResult r = cli.Wait();

        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(sim.FlashPage(BaseAddress + 2048), Bytes(image.begin() + 2048, image.begin() + 4096));
        EXPECT_EQ(SentRequests(sim.Log().Frames(), cmdFinish), 1u);
    }
}

TEST_F(CliTest, ALogRenamedBetweenBoardsGoesOnInANewFileAtItsName)
{
    sim.SwapBoardAfterFinish(BoardSwap);
    const fs::path log = folder / "line.csv";
    CliProcess cli(ARMLOADER_CLI,
                   {"--device", sim.SlavePath(), "--repeat", "--count", "2", "--log", log.string(),
                    WriteImage(MakeImage(2048))},
                   folder, budget);
    // Printed once the first board's row is written.
    ASSERT_TRUE(cli.WaitForOutput("Снимите плату"));
    fs::rename(log, folder / "line.csv.1");
    const CliResult r = cli.Wait();

    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const auto rotated = CsvRows(ReadFileBytes(folder / "line.csv.1"));
    const auto current = CsvRows(ReadFileBytes(log));
    ASSERT_EQ(rotated.size(), 2u);
    ASSERT_EQ(current.size(), 2u);
    EXPECT_EQ(rotated[0][0], "time");
    EXPECT_EQ(current[0][0], "time");
    EXPECT_EQ(current[1][9], "finished");
}

TEST_F(CliTest, FinishSentEndsTheBoardEvenWhenThePortGoesAwayWithItsReply)
{
    struct Case {
        std::vector<std::string> Args;
        Bytes Image;
    };
    // The bootloaders that ignore Finish's failure; 252 also reopens its port 5 s after the end.
    const Case cases[] = {
        {{}, MakeImage(2 * 2048)},
        {{"--variant", "241"}, MakeImage(2 * 1536 - 7)},
        {{"--variant", "252"}, MakeImage(4096)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        BootSim device;
        device.HangUpAtFinish(true);
        const fs::path log = folder / "line.csv";
        fs::remove(log);
        std::vector<std::string> args = {"--device", device.SlavePath(), "--json", "--log", log.string()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        args.push_back(WriteImage(c.Image));

        const CliResult r = Run(args);

        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_THAT(r.Err, HasSubstr("Загрузка окончена."));
        EXPECT_THAT(r.Err, Not(HasSubstr("пропал")));
        EXPECT_EQ(device.Log().Count(cmdFinish), 1u);
        EXPECT_FALSE(device.FlashCopy().Pages().empty());
        const auto lines = JsonLines(r.Out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["outcome"], "finished");
        EXPECT_EQ(lines.back()["exit_code"], 0);
        EXPECT_EQ(lines.back()["logged"], true);
        const auto rows = CsvRows(ReadFileBytes(log));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1][9], "finished");
    }
}

// Another program on the station's port, as the station's user would start one: the tool itself,
// and a bare open with the lock tried all along the run.
TEST_F(CliTest, TheStationsPortIsRefusedToOtherProgramsFromStartToEnd)
{
    sim.SwapBoardAfterFinish(BoardSwap);
    const std::string path = sim.SlavePath();
    const std::string image = WriteImage(MakeImage(2048));
    // From the station's first page to its second board's first page: between boards, across the
    // reopenings of the wait, while the changed image is read.
    std::atomic<bool> probing = true;
    std::atomic<int> taken = 0, tries = 0;
    CliProcess station(ARMLOADER_CLI, {"--device", path, "--repeat", "--count", "2", image}, folder, budget);
    // The image changes under the station's first board and keeps changing until the other
    // program has been turned away: the station waits meanwhile for it to settle.
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, budget.Left()));
    std::thread probe([&] {
        while (probing) {
            const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0)
                ++taken;
            if (fd >= 0)
                close(fd);
            ++tries;
            std::this_thread::sleep_for(5ms);
        }
    });
    std::atomic<bool> changing = true;
    std::thread writer([&] {
        for (size_t n = 1; changing; ++n) {
            const Bytes next = MakeImage(2048 * (1 + n % 2));
            WriteFileBytes(image, std::string(next.begin(), next.end()));
            std::this_thread::sleep_for(200ms);
        }
    });
    const pid_t stationPid = station.Pid();
    const bool waited = station.WaitForOutput("изменился: жду, пока он перестанет меняться");
    TempFolder otherFolder;
    const CliResult other = waited ? CliProcess(ARMLOADER_CLI, {"--device", path, "--wait-seconds", "1", image},
                                                otherFolder, budget)
                                         .Wait()
                                   : CliResult{};
    changing = false;
    writer.join();
    EXPECT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 2, budget.Left()));
    probing = false;
    probe.join();
    const CliResult r = station.Wait();

    ASSERT_TRUE(waited) << r.Out;
    EXPECT_EQ(other.ExitCode, 1);
    EXPECT_THAT(other.Err, HasSubstr("порт занят другой программой: armloader-cli (pid " +
                                     std::to_string(stationPid) + ")."));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("Итог: плат 2, окончено 2,"));
    EXPECT_GT(tries.load(), 0);
    EXPECT_EQ(taken.load(), 0);
}

// The files beside a log that record the boards being written.
std::vector<fs::path> Journals(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".journal")
            found.push_back(entry.path());
    return found;
}

TEST_F(CliTest, ARunKilledDuringThePagesGetsItsRowAtTheNextStart)
{
    const Bytes image = MakeImage(64 * 2048);
    const std::string path = WriteImage(image);
    const std::string sha = ToHex(Sha256(std::string(image.begin(), image.end())));
    for (const bool json : {true, false}) {
        SCOPED_TRACE(json ? "--json" : "text");
        const fs::path log = folder / (json ? "json.csv" : "text.csv");
        sim.Log().Clear();
        {
            CliProcess killed(ARMLOADER_CLI, {"--device", sim.SlavePath(), "--log", log.string(), path}, folder,
                              budget);
            // The third page sent: the first two are confirmed and counted.
            ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 3, budget.Left()));
            killed.Signal(SIGKILL);
            EXPECT_EQ(killed.Wait().ExitCode, -1);
        }
        EXPECT_EQ(Journals(folder.Path()).size(), 1u);
        sim.SwapBoard(0ms);
        sim.Log().Clear();
        // The next start loads a short image: the row of the killed run still names its own.
        const Bytes next = MakeImage(2048);
        WriteFileBytes(folder / "next.rom", std::string(next.begin(), next.end()));
        std::vector<std::string> args = {"--device", sim.SlavePath(), "--log", log.string(),
                                         (folder / "next.rom").string()};
        if (json)
            args.insert(args.begin(), "--json");

        const CliResult r = Run(args);

        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        const auto rows = CsvRows(ReadFileBytes(log));
        ASSERT_EQ(rows.size(), 3u);
        ASSERT_EQ(rows[1].size(), 14u);
        EXPECT_THAT(rows[1][0], testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T.*"));
        EXPECT_EQ(rows[1][1], sim.SlavePath());
        EXPECT_EQ(rows[1][2], sim.SlavePath());
        EXPECT_EQ(rows[1][6], path);
        EXPECT_EQ(rows[1][7], sha);
        // As far as it got: the pages confirmed before the kill, and its time until then.
        const int pages = std::stoi(rows[1][8]);
        EXPECT_GE(pages, 2);
        EXPECT_LT(pages, 64);
        EXPECT_GT(std::stod(rows[1][11]), 0.0);
        EXPECT_EQ(rows[1][9], "interrupted");
        EXPECT_THAT(rows[1][10], HasSubstr("устройство может остаться записанным не полностью"));
        EXPECT_EQ(rows[2][9], "finished");
        EXPECT_TRUE(Journals(folder.Path()).empty());
        const std::string text = json ? r.Err : r.Out;
        const std::string told = "осталась без строки в журнале";
        ASSERT_THAT(text, HasSubstr(told));
        EXPECT_EQ(text.find(told), text.rfind(told));
        if (json) {
            const auto lines = JsonLines(r.Out);
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[0]["event"], "result");
            EXPECT_EQ(lines[0]["outcome"], "interrupted");
            EXPECT_EQ(lines[0]["logged"], true);
            EXPECT_EQ(lines[0]["image_sha256"], sha);
            EXPECT_EQ(lines.back()["outcome"], "finished");
        }
    }
}

// The board's row goes into its journal before the log. A run killed after the row is in and
// before its journal goes leaves the board its one row; a run killed before the row leaves the
// board's own outcome for the next start to write, not "interrupted".
TEST_F(CliTest, ARunKilledAroundItsRowLeavesTheBoardOneRowWithItsOwnOutcome)
{
    const std::string path = WriteImage(MakeImage(2048));
    for (const bool rowIn : {true, false}) {
        SCOPED_TRACE(rowIn ? "killed after the row" : "killed before the row");
        sim.SwapBoard(0ms);
        const fs::path log = folder / (rowIn ? "after.csv" : "before.csv");
        WriteFileBytes(log, "");
        const int holder = open(log.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        fs::remove(folder / "out.txt");  // the last case's output must not answer this case's wait
        {
            CliProcess cli(ARMLOADER_CLI, {"--device", sim.SlavePath(), "--log", log.string(), path}, folder, budget);
            const bool held = cli.WaitForOutput("Жду, когда освободится журнал " + log.string());
            // Held up at the lock, the board is done and its journal holds its row as it will read.
            const auto journals = Journals(folder.Path());
            if (!held || journals.size() != 1u)
                close(holder);
            ASSERT_TRUE(held);
            ASSERT_EQ(journals.size(), 1u);
            const std::string journal = ReadFileBytes(journals[0]);
            EXPECT_THAT(journal, HasSubstr("\"outcome\":\"finished\""));
            if (rowIn) {
                close(holder);
                EXPECT_EQ(cli.Wait().ExitCode, 0);
                ASSERT_TRUE(Journals(folder.Path()).empty());
                // As a kill between the row and the journal's removal leaves it.
                WriteFileBytes(journals[0], journal);
            } else {
                cli.Signal(SIGKILL);
                cli.Wait();
                close(holder);
            }
        }
        const std::string before = ReadFileBytes(log);
        sim.SwapBoard(0ms);

        const CliResult r = Run({"--device", sim.SlavePath(), "--log", log.string(), path});

        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_TRUE(Journals(folder.Path()).empty());
        const std::string after = ReadFileBytes(log);
        EXPECT_EQ(after.substr(0, before.size()), before);
        const auto rows = CsvRows(after);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[1][9], "finished");
        EXPECT_THAT(rows[1][10], testing::StartsWith("Загрузка окончена."));
        EXPECT_EQ(rows[2][9], "finished");
        if (rowIn)
            EXPECT_THAT(r.Out, Not(HasSubstr("осталась без строки")));
        else
            EXPECT_THAT(r.Out, HasSubstr("осталась без строки в журнале " + log.string() +
                                         "; строка записана теперь, исход: finished."));
    }
}

// One moment of a board's record: the program is killed as it makes the when-th call of this name
// on this file (strace's fault injection). The board then has one row with outcome, pages
// written and write seconds, or none when the kill came before its journal, the board untouched.
struct RecordMoment {
    const char* Name;
    const char* Call;
    const char* File;  // journal, draft (the journal's next content), log, folder, or json (standard output)
    int When;
    const char* Outcome;  // nullptr: no row
    int Pages;
    bool RowIn = false;  // the row was in the log when the program was killed
};

// A board of two pages, with --json: the journal is written before the first page, updated in
// place after each, rewritten with the board's row before the log, removed after it.
const RecordMoment RecordMoments[] = {
    {"before the journal is begun", "openat", "draft", 1, nullptr, 0},
    {"before the journal's first write", "pwrite64", "draft", 1, nullptr, 0},
    {"before the journal's first flush", "fsync", "draft", 1, nullptr, 0},
    {"before the journal is renamed in", "rename", "draft", 1, nullptr, 0},
    {"after the journal is renamed in", "fsync", "folder", 1, "interrupted", 0},
    {"as the first page is told", "write", "json", 3, "interrupted", 1},
    {"before the row's journal is begun", "openat", "draft", 2, "interrupted", 2},
    {"before the row's journal is written", "pwrite64", "draft", 2, "interrupted", 2},
    {"before the row's journal is flushed", "fsync", "draft", 2, "interrupted", 2},
    {"before the row's journal is renamed in", "rename", "draft", 2, "interrupted", 2},
    {"after the row's journal is renamed in", "fsync", "folder", 2, "finished", 2},
    {"before the log's lock", "flock", "log", 3, "finished", 2},
    {"before the row is written", "write", "log", 1, "finished", 2},
    {"after the row is written", "fsync", "log", 1, "finished", 2, true},
    {"after the row is flushed", "flock", "log", 4, "finished", 2, true},
    {"before the journal is removed", "unlink", "journal", 1, "finished", 2, true},
    {"after the journal is removed", "fsync", "folder", 3, "finished", 2, true},
};

void PrintTo(const RecordMoment& moment, std::ostream* out) { *out << moment.Name; }

class CliKilledAtACallTest : public CliTest, public ::testing::WithParamInterface<RecordMoment> {};

// Between the kill and the next start the log is left alone, renamed away with a new one made at
// its name, or copied away and truncated.
enum class Rotation { None, Rename, CopyTruncate };

TEST_P(CliKilledAtACallTest, TheBoardKeepsOneTrueRowAcrossARotation)
{
    if (access("/usr/bin/strace", X_OK) != 0)
        SKIP_OR_FAIL_MISSING("strace is not installed (scripts/install-deps)");
    const RecordMoment& moment = GetParam();
    const std::string path = WriteImage(MakeImage(2 * 2048));
    const Bytes next = MakeImage(2048);
    WriteFileBytes(folder / "next.rom", std::string(next.begin(), next.end()));
    for (const Rotation rotation : {Rotation::None, Rotation::Rename, Rotation::CopyTruncate}) {
        const std::string name = rotation == Rotation::None ? "kept" : rotation == Rotation::Rename ? "renamed" : "copied";
        SCOPED_TRACE(name);
        const fs::path log = folder / (name + ".csv");
        const fs::path rotated = folder / (name + ".csv.1");
        // A log with rows before: the board's row is not the file's first.
        WriteFileBytes(log, CsvHeader() + "earlier,row\r\n");
        const std::string journal = JournalName(log.string(), sim.SlavePath());
        const std::map<std::string, std::string> files = {{"journal", journal},
                                                          {"draft", journal + ".new"},
                                                          {"log", log.string()},
                                                          {"folder", folder.Path().string()},
                                                          {"json", (folder / "out.txt").string()}};
        const std::string call = moment.Call;
        sim.SwapBoard(0ms);
        {
            CliProcess killed("/usr/bin/strace",
                              {"-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0", "-P",
                               files.at(moment.File), "-e", "trace=" + call, "-e",
                               "inject=" + call + ":signal=KILL:when=" + std::to_string(moment.When), ARMLOADER_CLI,
                               "--json", "--device", sim.SlavePath(), "--log", log.string(), path},
                              folder, budget);
            const CliResult r = killed.Wait();
            ASSERT_EQ(r.ExitCode, -1) << "not killed at that call: " << r.Err;
        }
        if (rotation == Rotation::Rename) {
            fs::rename(log, rotated);
            WriteFileBytes(log, "");
        } else if (rotation == Rotation::CopyTruncate) {
            fs::copy_file(log, rotated);
            fs::resize_file(log, 0);
        }
        sim.SwapBoard(0ms);

        const CliResult r = Run({"--json", "--device", sim.SlavePath(), "--log", log.string(), (folder / "next.rom").string()});

        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_TRUE(Journals(folder.Path()).empty());
        std::vector<std::vector<std::string>> rows = CsvRows(ReadFileBytes(log));
        if (fs::exists(rotated)) {
            const auto before = CsvRows(ReadFileBytes(rotated));
            rows.insert(rows.end(), before.begin(), before.end());
        }
        std::vector<std::vector<std::string>> board, nextBoard;
        for (const auto& row : rows) {
            if (row.size() == 14u && row[6] == path)
                board.push_back(row);
            if (row.size() == 14u && row[6] == (folder / "next.rom").string())
                nextBoard.push_back(row);
        }
        ASSERT_EQ(nextBoard.size(), 1u);
        EXPECT_EQ(nextBoard[0][9], "finished");
        const auto lines = JsonLines(r.Out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["outcome"], "finished");
        // The next start tells the board it writes the row of, as a result of the board's own.
        const bool told = moment.Outcome && !moment.RowIn;
        EXPECT_EQ(lines[0]["event"], told ? "result" : "waiting");
        if (told) {
            EXPECT_EQ(lines[0]["outcome"], moment.Outcome);
            EXPECT_EQ(lines[0]["exit_code"], moment.Outcome == std::string("finished") ? 0 : 1);
            EXPECT_EQ(lines[0]["logged"], true);
            EXPECT_EQ(lines[0]["pages"], moment.Pages);
        }
        if (!moment.Outcome) {
            EXPECT_TRUE(board.empty());
            continue;
        }
        ASSERT_EQ(board.size(), 1u);
        EXPECT_EQ(board[0][9], moment.Outcome);
        EXPECT_EQ(board[0][8], std::to_string(moment.Pages));
        EXPECT_EQ(board[0][1], sim.SlavePath());
        EXPECT_EQ(board[0][4], "1");
        // The bootloader had answered before the journal began.
        EXPECT_FALSE(board[0][12].empty());
        EXPECT_EQ(board[0][13], moment.Outcome);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, CliKilledAtACallTest, ::testing::ValuesIn(RecordMoments),
                         [](const ::testing::TestParamInfo<RecordMoment>& info) {
                             std::string name;
                             bool upper = true;
                             for (const char* c = info.param.Name; *c; ++c) {
                                 if (*c == ' ' || *c == '\'') {
                                     upper = true;
                                     continue;
                                 }
                                 name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
                                 upper = false;
                             }
                             return name;
                         });

// Waits until the file holds the text count times.
bool WaitForTextIn(const fs::path& file, const std::string& text, size_t count, const CaseBudget& budget)
{
    const auto deadline = std::chrono::steady_clock::now() + budget.Left();
    for (;;) {
        const std::string held = fs::exists(file) ? ReadFileBytes(file) : "";
        size_t found = 0;
        for (size_t at = held.find(text); at != std::string::npos; at = held.find(text, at + 1))
            ++found;
        if (found >= count)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

// --wait-seconds ending a line with nobody there is no board: no row, no count, no result, and the
// exit status is that of the boards that came, 3 when none did.
TEST_F(CliTest, TheEndOfAWaitIsNoBoard)
{
    const std::string image = WriteImage(MakeImage(2048));
    for (const int finished : {2, 0}) {
        SCOPED_TRACE(std::to_string(finished) + " boards");
        sim.SwapBoard(0ms);
        sim.SetSilent(finished == 0);
        sim.SwapBoardAfterFinish(0ms);
        const fs::path log = folder / (std::to_string(finished) + ".csv");
        CliProcess cli(ARMLOADER_CLI,
                       {"--json", "--device", sim.SlavePath(), "--repeat", "--wait-seconds", "2", "--log",
                        log.string(), image},
                       folder, budget);
        if (finished > 0) {
            ASSERT_TRUE(sim.Log().WaitForCommand(cmdFinish, finished, budget.Left()));
            sim.SetSilent(true);
        }
        const CliResult r = cli.Wait();
        sim.SetSilent(false);

        EXPECT_EQ(r.ExitCode, finished > 0 ? 0 : 3) << r.Err;
        const auto rows = fs::exists(log) ? CsvRows(ReadFileBytes(log)) : std::vector<std::vector<std::string>>{};
        ASSERT_EQ(rows.size(), finished > 0 ? 1u + finished : 0u);
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_EQ(rows[i][9], "finished");
        EXPECT_THAT(r.Err, HasSubstr("Итог: плат " + std::to_string(finished) + ", окончено " +
                                     std::to_string(finished) + ", с ошибкой 0, не та прошивка 0."));
        const auto lines = JsonLines(r.Out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(std::ranges::count_if(lines, [](const auto& l) { return l["event"] == "result"; }), finished);
        EXPECT_EQ(lines.back()["event"], "tally");
        EXPECT_EQ(lines.back()["boards"], finished);
        EXPECT_EQ(lines.back()["other"], 0);
    }
}

// A line stopped while it waits has loaded no board of its own: its JSON ends with the tally, with
// no result after it; a board that an earlier run left is told first as a result of its own.
// A run that fails before any board still names its port and the image it checked.
TEST_F(CliTest, AFailureBeforeAnyBoardTellsItsPortAndTheImagesHash)
{
    const Bytes image = MakeImage(2048);
    const std::string missing = (folder / "ttyUSB9").string();
    const CliResult r = Run({"--device", missing, "--json", WriteImage(image)});

    EXPECT_EQ(r.ExitCode, 1);
    const auto result = LastJsonLine(r.Out);
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["port"], missing);
    EXPECT_EQ(result["code"], "no-such-port");
    EXPECT_EQ(result["image_sha256"], ToHex(Sha256(std::string(image.begin(), image.end()))));
}

TEST_F(CliTest, SigtermOnAnIdleLineEndsItsJsonWithTheTally)
{
    const std::string image = WriteImage(MakeImage(8 * 2048));
    const fs::path log = folder / "line.csv";
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "after a killed run" : "a fresh start");
        if (earlier) {
            sim.SwapBoard(0ms);
            CliProcess killed(ARMLOADER_CLI, {"--device", sim.SlavePath(), "--log", log.string(), image}, folder,
                              budget);
            ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 2, budget.Left()));
            killed.Signal(SIGKILL);
            killed.Wait();
        }
        sim.SetSilent(true);
        fs::remove(folder / "out.txt");
        CliProcess cli(ARMLOADER_CLI, {"--json", "--device", sim.SlavePath(), "--repeat", "--log", log.string(), image},
                       folder, budget);
        ASSERT_TRUE(cli.WaitForOutput("{\"event\":\"waiting\"}"));
        cli.Signal(SIGTERM);
        const CliResult r = cli.Wait();
        sim.SetSilent(false);

        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        const auto lines = JsonLines(r.Out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["event"], "tally");
        EXPECT_EQ(lines.back()["boards"], 0);
        const auto results = std::ranges::count_if(lines, [](const auto& l) { return l["event"] == "result"; });
        EXPECT_EQ(results, earlier ? 1 : 0);
        if (earlier) {
            EXPECT_EQ(lines[0]["event"], "result");
            EXPECT_EQ(lines[0]["outcome"], "interrupted");
            EXPECT_EQ(lines[0]["exit_code"], 1);
            EXPECT_EQ(lines[0]["port"], sim.SlavePath());
            EXPECT_TRUE(lines[0].contains("write_seconds"));
        }
    }
}

// Each column of the JSON tally counts its own boards: two of another type, one abandoned.
TEST_F(CliTest, TheJsonTallyCountsEachColumnApart)
{
    const fs::path err = folder / "err.txt";
    sim.SetIdentity(244, SimIdentity{.McuType = 2});
    CliProcess cli(ARMLOADER_CLI, {"--json", "--device", sim.SlavePath(), "--repeat", WriteImage(MakeImage(64 * 2048))},
                   folder, budget);
    for (const char* board : {"Плата 1:", "Плата 2:"}) {
        ASSERT_TRUE(WaitForTextIn(err, board, 1, budget));
        sim.SwapBoard(BoardSwap, board == std::string("Плата 1:") ? SimIdentity{.McuType = 2} : SimIdentity{});
    }
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, budget.Left()));
    cli.Interrupt();
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 2, budget.Left()));
    cli.Interrupt();
    const CliResult r = cli.Wait();

    EXPECT_EQ(r.ExitCode, 130) << r.Err;
    const auto tally = LastJsonLine(r.Out);
    EXPECT_EQ(tally["event"], "tally");
    EXPECT_EQ(tally["boards"], 3);
    EXPECT_EQ(tally["finished"], 0);
    EXPECT_EQ(tally["failed"], 0);
    EXPECT_EQ(tally["mismatch"], 2);
    EXPECT_EQ(tally["other"], 1);
}

// A server that takes the connection and never answers is a line that no board came to, over
// either kind of network port: no row, the tally of none, exit 3 once the wait is over.
TEST_F(CliTest, AServerThatAcceptsAndNeverAnswersIsALineWithoutABoard)
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The system takes the connections into the backlog: nobody reads or writes them.
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 8), 0);
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string where = "://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const std::string image = WriteImage(MakeImage(2048));
    for (const char* scheme : {"socket", "rfc2217"}) {
        SCOPED_TRACE(scheme);
        const fs::path log = folder / (std::string(scheme) + ".csv");

        const CliResult r = Run({"--json", "--device", scheme + where, "--repeat", "--wait-seconds", "1", "--log",
                                 log.string(), image});

        EXPECT_EQ(r.ExitCode, 3) << r.Err;
        EXPECT_EQ(ReadFileBytes(log), "");
        const auto lines = JsonLines(r.Out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["event"], "tally");
        EXPECT_EQ(lines.back()["boards"], 0);
        EXPECT_EQ(std::ranges::count_if(lines, [](const auto& l) { return l["event"] == "result"; }), 0);
    }
    close(server);
}

TEST_F(CliTest, StationsSharingALogNeverRecordEachOthersBoards)
{
    const fs::path log = folder / "shared.csv";
    const std::string image = WriteImage(MakeImage(64 * 2048));
    BootSim other;
    CliProcess first(ARMLOADER_CLI, {"--device", sim.SlavePath(), "--log", log.string(), image}, folder, budget);
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, budget.Left()));
    // A second start on the first station's port while it writes: refused, its board's journal left alone.
    TempFolder secondFolder;
    const CliResult second =
        CliProcess(ARMLOADER_CLI, {"--device", sim.SlavePath(), "--log", log.string(), image}, secondFolder, budget)
            .Wait();
    EXPECT_EQ(second.ExitCode, 1);
    EXPECT_EQ(Journals(folder.Path()).size(), 1u);
    first.Signal(SIGKILL);
    first.Wait();
    // A station on another port starts after the first was killed: the first's board is not its own.
    TempFolder thirdFolder;
    const CliResult third =
        CliProcess(ARMLOADER_CLI, {"--device", other.SlavePath(), "--log", log.string(), image}, thirdFolder, budget)
            .Wait();

    EXPECT_EQ(third.ExitCode, 0) << third.Err;
    EXPECT_THAT(third.Out, Not(HasSubstr("осталась без строки")));
    const auto rows = CsvRows(ReadFileBytes(log));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][2], other.SlavePath());
    EXPECT_EQ(rows[1][9], "finished");
    EXPECT_EQ(Journals(folder.Path()).size(), 1u);
}

// The station's row waits for a lock that another process holds, says so, and a Ctrl+C or SIGTERM
// ends the wait with the row reported missing.
TEST_F(CliTest, ALogLockHeldElsewhereIsWaitedForOutLoud)
{
    const Bytes image = MakeImage(2048);
    const std::string path = WriteImage(image);
    const int signals[] = {0, SIGINT, SIGTERM};  // 0: the lock is released
    for (const int signal : signals) {
        SCOPED_TRACE(signal);
        sim.SwapBoard(0ms);
        const fs::path log = folder / ("held" + std::to_string(signal) + ".csv");
        WriteFileBytes(log, "");
        const int holder = open(log.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        fs::remove(folder / "out.txt");  // the last case's output must not answer this case's wait
        CliProcess cli(ARMLOADER_CLI, {"--device", sim.SlavePath(), "--log", log.string(), path}, folder, budget);
        const bool told = cli.WaitForOutput("Жду, когда освободится журнал " + log.string() +
                                            ": его блокировку держит ");
        const std::string waiting = ReadFileBytes(folder / "out.txt");
        // The board is done and its row has not gone in behind the lock.
        EXPECT_EQ(ReadFileBytes(log), "");
        if (signal)
            cli.Signal(signal);
        else
            close(holder);
        const CliResult r = cli.Wait();
        if (signal)
            close(holder);

        ASSERT_TRUE(told) << r.Out << r.Err;
        EXPECT_THAT(waiting, HasSubstr("(pid " + std::to_string(getpid()) + ")."));
        EXPECT_EQ(sim.FlashPage(BaseAddress), Bytes(image.begin(), image.begin() + 2048));
        const auto rows = CsvRows(ReadFileBytes(log));
        if (signal) {
            EXPECT_EQ(r.ExitCode, 1) << r.Err;
            EXPECT_THAT(r.Err, HasSubstr("Строка о плате не записана в журнал " + log.string()));
            EXPECT_TRUE(rows.empty());
        } else {
            EXPECT_EQ(r.ExitCode, 0) << r.Err;
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[1][9], "finished");
        }
    }
}

// A small file system of the test's own, mounted as root.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const fs::path& where) : where_(where)
    {
        fs::create_directories(where_);
        mounted_ = mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0777") == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            umount2(where_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }

    // Fills it up but for one page of 4096 bytes.
    void FillButOnePage() const
    {
        const int fd = open((where_ / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'x');
        off_t size = 0;
        for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;)
            size += n;
        EXPECT_EQ(ftruncate(fd, size - 4096), 0);
        close(fd);
    }

private:
    fs::path where_;
    bool mounted_ = false;
};

TEST_F(CliTest, ARowThatCannotBeWrittenFailsTheBoardEverywhereAndStopsTheLine)
{
    if (geteuid() != 0)
        SKIP_OR_FAIL_MISSING("root, to mount a small file system that fills up");
    const SmallFileSystem disk(folder / "disk");
    if (!disk.Mounted())
        SKIP_OR_FAIL_MISSING("the right to mount a tmpfs");
    // Room for the board's journal, none for its row.
    disk.FillButOnePage();
    sim.SwapBoardAfterFinish(BoardSwap);
    const fs::path log = folder / "disk" / "line.csv";

    const CliResult r = Run({"--device", sim.SlavePath(), "--repeat", "--count", "2", "--json", "--log", log.string(),
                             WriteImage(MakeImage(2048))});

    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_THAT(r.Err, HasSubstr("Не могу писать в файл " + log.string()));
    const auto lines = JsonLines(r.Out);
    std::vector<nlohmann::json> results;
    for (const auto& line : lines)
        if (line["event"] == "result")
            results.push_back(line);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["outcome"], "finished");
    EXPECT_EQ(results[0]["logged"], false);
    EXPECT_EQ(results[0]["exit_code"], 1);
    // The line stopped after the board without its row.
    EXPECT_EQ(sim.Log().Count(cmdFinish), 1u);
    // Its row waits in the journal for the next start.
    EXPECT_EQ(Journals(folder / "disk").size(), 1u);
}

// The log's folder gone between boards, or the log rotated away and its folder read-only: the
// next board is identified, then left untouched, and the station stops.
TEST_F(CliAsUserTest, ABoardWhoseRowCannotBeWrittenIsNotTouched)
{
    struct Case {
        const char* Name;
        std::function<void(const fs::path& logFolder)> Break;
    };
    const Case cases[] = {
        {"folder removed", [](const fs::path& d) { fs::remove_all(d); }},
        {"rotated, folder read-only",
         [](const fs::path& d) {
             fs::rename(d / "line.csv", d / "line.csv.1");
             fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
         }},
    };
    const std::string image = WriteImage(MakeImage(2048));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path d = folder / "d";
        fs::create_directories(d);
        ASSERT_EQ(chown(d.c_str(), 65534, 65534), 0);
        const fs::path log = d / "line.csv";
        BootSim device;
        ASSERT_EQ(chown(device.SlavePath().c_str(), 65534, 65534), 0);
        device.SwapBoardAfterFinish(BoardSwap);
        fs::remove(folder / "out.txt");  // the last case's output must not answer this case's wait
        CliProcess cli("/usr/bin/env",
                       AsUser({"--device", device.SlavePath(), "--repeat", "--count", "2", "--log", log.string(), image}),
                       folder, budget);
        ASSERT_TRUE(cli.WaitForOutput("Снимите плату"));
        const size_t identifies = device.Log().Count(cmdIdentify);
        c.Break(d);
        const CliResult r = cli.Wait();
        std::error_code ignored;
        fs::permissions(d, fs::perms::owner_all, ignored);
        fs::remove_all(d);

        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_THAT(r.Err, HasSubstr("Не могу писать в файл " + log.string() + ": "));
        EXPECT_THAT(r.Err, HasSubstr("Плата не тронута"));
        // The second board answered, and nothing was written to it.
        EXPECT_GT(device.Log().Count(cmdIdentify), identifies);
        EXPECT_EQ(device.Boards(), 2);
        EXPECT_TRUE(device.FlashCopy().Pages().empty());
        EXPECT_EQ(device.Log().Count(cmdFinish), 1u);
    }
}

}  // namespace

TEST_F(CliTest, TheResultsCodeNamesWhatHappenedTheSameInEveryLanguage)
{
    const std::string image = WriteImage(MakeImage(2048));
    const auto withTrailer = [this](const char* name, uint8_t type, uint16_t version) {
        Bytes bytes = MakeImage(2048);
        const Bytes trailer = RomTrailer(type, version, 0x08000000);
        std::copy(trailer.begin(), trailer.end(), bytes.end() - 7);
        WriteFileBytes(folder / name, std::string(bytes.begin(), bytes.end()));
        return (folder / name).string();
    };
    const std::string otherType = withTrailer("type.rom", 2, 0x0100);
    const std::string otherVersion = withTrailer("version.rom", 1, 0x0200);
    WriteFileBytes(folder / "firmware.hex", HexRecord(0, 0, {1, 2, 3, 4}) + HexRecord(1, 0, {}));
    const std::string hex = (folder / "firmware.hex").string();
    const std::string tty = sim.SlavePath();
    struct Case {
        const char* Code;
        const char* Outcome;
        std::function<void()> Fault;
        std::vector<std::string> Args;
    };
    const Case cases[] = {
        {"finished", "finished", [] {}, {"--device", tty, image}},
        {"type-mismatch", "mismatch", [] {}, {"--device", tty, otherType}},
        {"version-mismatch", "mismatch", [] {}, {"--device", tty, otherVersion}},
        {"no-answer", "no-answer", [this] { sim.SetSilent(true); }, {"--device", tty, image}},
        {"no-echo", "failed", [this] { sim.SetEcho(false); }, {"--device", tty, image}},
        {"device-write-failed", "failed",
         [this] {
             for (int attempt = 0; attempt < 8; ++attempt)
                 sim.SetWriteStatus(0, attempt, 0, 3);
         },
         {"--device", tty, image}},
        {"no-such-port", "failed", [] {}, {"--device", (folder / "no-such-tty").string(), image}},
        {"bad-port-address", "failed", [] {}, {"--device", "tcp://127.0.0.1:4001", image}},
        {"image-unreadable", "failed", [] {}, {"--device", tty, (folder / "missing.rom").string()}},
        {"image-is-record-file", "failed", [] {}, {"--device", tty, hex}},
        {"compatible", "compatible", [] {}, {"--check", "--device", tty, image}},
        {"identified", "identified", [] {}, {"--identify", "--device", tty}},
        // Last: the port stays held to the end of the case.
        {"port-busy", "failed",
         [&tty, held = false]() mutable {
             if (!std::exchange(held, true))
                 HoldWithLock(tty);
         },
         {"--device", tty, image}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        std::map<std::string, nlohmann::json> results;
        for (const char* language : {"ru", "en"}) {
            sim.ClearFaults();
            sim.SetEcho(true);
            c.Fault();
            std::vector<std::string> args = {std::string("LANGUAGE=") + language, ARMLOADER_CLI, "--json",
                                             "--wait-seconds", "1"};
            args.insert(args.end(), c.Args.begin(), c.Args.end());
            const CliResult r = Run(args, "/usr/bin/env");
            const auto lines = JsonLines(r.Out);
            ASSERT_FALSE(lines.empty()) << language << ": " << r.Err;
            results[language] = lines.back();
        }
        EXPECT_EQ(results["ru"]["code"], c.Code);
        EXPECT_EQ(results["ru"]["outcome"], c.Outcome);
        EXPECT_EQ(results["en"]["code"], results["ru"]["code"]);
        EXPECT_EQ(results["en"]["outcome"], results["ru"]["outcome"]);
        EXPECT_EQ(results["en"]["exit_code"], results["ru"]["exit_code"]);
    }
}

TEST_F(CliTest, UnderAnEnglishLocaleADownloadARefusedImageAndASilentDeviceSpeakEnglish)
{
    const std::string image = WriteImage(MakeImage(2 * 2048));
    WriteFileBytes(folder / "firmware.hex", ":0400000001020304F2\n:00000001FF\n");
    struct Case {
        const char* Name;
        std::function<void()> Fault;
        std::vector<std::string> Args;
        int ExitCode;
        std::string Shows;
    };
    const Case cases[] = {
        {"a download", [] {}, {"--device", sim.SlavePath(), image}, 0, "Download complete."},
        {"a refused image", [] {}, {"--device", sim.SlavePath(), (folder / "firmware.hex").string()}, 1,
         "--make-rom"},
        {"a silent device", [this] { sim.SetSilent(true); }, {"--device", sim.SlavePath(), "--wait-seconds", "1", image},
         3, "No answer from the bootloader within 1 s."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        sim.ClearFaults();
        c.Fault();
        std::vector<std::string> args = {"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "LANG=en_US.UTF-8",
                                         ARMLOADER_CLI};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const CliResult r = Run(args, "/usr/bin/env");
        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        EXPECT_THAT(r.Out + r.Err, HasSubstr(c.Shows));
        EXPECT_FALSE(HasCyrillic(r.Out + r.Err)) << r.Out << r.Err;
    }
}

TEST_F(CliTest, TheSettingsLanguageOverridesTheUsersLocale)
{
    const fs::path program = ProgramInFolder();
    const struct {
        const char* Setting;
        const char* Lang;
        const char* Shows;
    } cases[] = {
        {"Language=en", "ru_RU.UTF-8", "Usage: armloader-cli"},
        {"Language=ru", "en_US.UTF-8", "Использование: armloader-cli"},
        {"Language=de", "en_US.UTF-8", "Usage: armloader-cli"},  // no choice: the locale's
        {"", "C", "Использование: armloader-cli"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Setting) + " " + c.Lang);
        WriteFileBytes(folder / "armloader.ini", std::string("[Common]\r\n") + c.Setting + "\r\n");
        const CliResult r = Run({"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", std::string("LANG=") + c.Lang,
                                 program.string(), "--help"},
                                "/usr/bin/env");
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_THAT(r.Out, HasSubstr(c.Shows));
    }
}
