#include "common/sha256.h"
#include "link/bootloader_commands.h"
#include "sim/boot_sim.h"
#include "sim/pty_pair.h"
#include "tests/support/open_watch.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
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
constexpr auto RunLimit = 30s;

struct CliResult {
    int ExitCode = -1;  // -1 when the program did not exit by itself
    std::string Out;
    std::string Err;
};

// armloader-cli (or a link to it) as a child process, its output caught in files of the folder.
class CliProcess {
public:
    CliProcess(const fs::path& program, const std::vector<std::string>& args, const TempFolder& folder)
        : out_(folder / "out.txt"), err_(folder / "err.txt")
    {
        // Everything the child needs is made before fork: bootsim's thread runs in this process.
        std::vector<std::string> all = {program.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = out_.string();
        const std::string err = err_.string();
        pid_ = fork();
        if (pid_ == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
                _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (pid_ < 0)
            ADD_FAILURE() << "cannot start " << program;
    }

    // A test that stops early leaves no program running behind it.
    ~CliProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void Interrupt() const { kill(pid_, SIGINT); }

    // Waits until the program has printed the text on its standard output.
    bool WaitForOutput(const std::string& text) const
    {
        const auto deadline = std::chrono::steady_clock::now() + RunLimit;
        // The file appears once the child has started.
        while (!fs::exists(out_) || ReadFileBytes(out_).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    CliResult Wait()
    {
        if (pid_ < 0)
            return {};
        auto exited = std::async(std::launch::async, [pid = pid_] {
            int status = 0;
            waitpid(pid, &status, 0);
            return status;
        });
        if (exited.wait_for(RunLimit) != std::future_status::ready) {
            ADD_FAILURE() << "armloader-cli still runs after the limit";
            kill(pid_, SIGKILL);
        }
        const int status = exited.get();
        pid_ = -1;
        CliResult result;
        if (WIFEXITED(status))
            result.ExitCode = WEXITSTATUS(status);
        result.Out = ReadFileBytes(out_);
        result.Err = ReadFileBytes(err_);
        return result;
    }

private:
    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
};

Bytes MakeImage(size_t bodySize, uint8_t type = 1)
{
    Bytes image(bodySize);
    for (size_t i = 0; i < bodySize; ++i)
        image[i] = static_cast<uint8_t>(i * 31 + 5);
    const Bytes trailer = RomTrailer(type, 0x0100, 0x08000000);
    image.insert(image.end(), trailer.begin(), trailer.end());
    return image;
}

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
        return CliProcess(program, args, folder).Wait();
    }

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
        {{"--device", sim.SlavePath(), other}, "Тип МК не совпадает с версией ПО."},
        {{"--device", sim.SlavePath(), missing}, "Не могу прочитать файл " + missing + "."},
        {{"--device", noTty, other}, "COM1 (" + noTty + "): такого устройства нет."},
        {{"--device", "/dev/null", other}, "COM1 (/dev/null): это не последовательный порт."},
        {{"--device", other, other}, "COM1 (" + other + "): это не последовательный порт."},
        {{"--device", held.SlavePath(), other},
         "COM1 (" + held.SlavePath() + "): порт занят другой программой: "},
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
        {{"--variant", "241"}, keepHead, false, 0, "Загрузка окончена.", 0, keptPage},
        {{"--variant", "241", "--wait-seconds", "1"}, keepHead, true, 3, "Загрузчик не ответил за 1 с.", 0, {}},
        {{"--variant", "252"}, checked, false, 0, "Загрузка окончена.", 0x88000000u,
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
        CliProcess cli(ARMLOADER_CLI, {"--device", sim.SlavePath(), path}, folder);
        ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, RunLimit));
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
    CliProcess cli(ARMLOADER_CLI, {"--device", sim.SlavePath(), path}, folder);
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 1, RunLimit));
    cli.Interrupt();
    // The second press only after the first has been answered: signals sent together merge.
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdWritePage, 2, RunLimit));
    cli.Interrupt();
    const CliResult r = cli.Wait();

    EXPECT_EQ(r.ExitCode, 130);
    EXPECT_THAT(r.Out, HasSubstr("Запись прервана: устройство записано не полностью."));
    EXPECT_LT(sim.Log().Count(cmdWritePage), 8u);
    EXPECT_EQ(sim.Log().Count(cmdFinish), 0u);
}

TEST_F(CliTest, BadUsageExitsTwoAndHelpExitsZero)
{
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--port", "33", "f.rom"},
        {"--device", "/x", "--port", "3", "f.rom"},
        {"--port-type", "3", "f.rom"},
        {"--wait-seconds", "-1", "f.rom"},
        {"--wait-seconds"},
        {"--speed", "9600", "f.rom"},
        {"a.rom", "b.rom"},
        {"--variant", "245", "f.rom"},
        {"--variant", "240", "f.rom"},  // no clock
        {"--variant", "240", "--clock", "0", "f.rom"},
        {"--clock", "7372800", "f.rom"},  // the clock is for 240 only
        {"--variant", "241", "--check-type", "--type", "663", "f.rom"},
        {"--variant", "240", "--clock", "7372800", "--check-type", "f.rom"},
        {"--variant", "240", "--clock", "7372800", "--type", "663", "f.rom"},
        {"--variant", "240", "--clock", "7372800", "--type", "0x10000", "--check-type", "f.rom"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CliResult r = Run(args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_THAT(r.Err, HasSubstr("armloader-cli --help"));
    }
    const CliResult help = Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_THAT(help.Out, HasSubstr("Использование: armloader-cli"));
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

// Run as an ordinary user (nobody, in no group), as a technician's account would be.
class CliAsUserTest : public CliTest {
protected:
    void SetUp() override
    {
        if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "needs root to run the tool as another user";
        if (!getgrnam("dialout"))
            GTEST_SKIP() << "no group dialout";
        fs::permissions(folder.Path(), fs::perms::all);
    }

    CliResult RunAsUser(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"XDG_CONFIG_HOME=" + (folder / "config").string(),
                                        "/usr/bin/setpriv",
                                        "--reuid=65534",
                                        "--regid=65534",
                                        "--clear-groups",
                                        ARMLOADER_CLI};
        all.insert(all.end(), args.begin(), args.end());
        return Run(all, "/usr/bin/env");
    }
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
    EXPECT_THAT(r.Err, HasSubstr("COM1 (" + device + "): порт занят другой программой: "));
    EXPECT_THAT(r.Err, HasSubstr(" (pid " + std::to_string(holder) + ")."));
    EXPECT_EQ(sim.Log().Frames().size(), 0u);
    ASSERT_TRUE(flagRead);
    EXPECT_EQ(exclusive, 1);
}

TEST_F(CliAsUserTest, ADeviceOfAGroupTheUserIsNotInSaysWhichGroupOpensIt)
{
    // The line's own end, given to root:dialout as the system gives serial devices.
    const std::string device = sim.SlavePath();
    ASSERT_EQ(chown(device.c_str(), 0, getgrnam("dialout")->gr_gid), 0);
    ASSERT_EQ(chmod(device.c_str(), 0660), 0);

    const CliResult r = RunAsUser({"--device", device, WriteImage(MakeImage(2048))});

    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_THAT(r.Err, HasSubstr("COM1 (" + device +
                                 "): нет прав на доступ к порту. Устройство принадлежит группе dialout"));
    EXPECT_THAT(r.Err, HasSubstr("sudo usermod -a -G dialout"));
    EXPECT_EQ(sim.Log().Frames().size(), 0u);
}

TEST_F(CliTest, AWaitThatRunsOutExitsThree)
{
    sim.SetSilent(true);

    const CliResult r =
        Run({"--device", sim.SlavePath(), "--wait-seconds", "1", WriteImage(MakeImage(2048))});

    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_THAT(r.Err, HasSubstr("Загрузчик не ответил за 1 с."));
    EXPECT_GE(sim.Log().Count(cmdIdentify), 3u);
}

TEST_F(CliTest, CtrlCWhileWaitingEndsThroughTheCleanUpWith130)
{
    sim.SetSilent(true);
    CliProcess cli(ARMLOADER_CLI, {"--device", sim.SlavePath(), WriteImage(MakeImage(2048))}, folder);
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdIdentify, 1, RunLimit));

    cli.Interrupt();
    const CliResult r = cli.Wait();

    // 130 as an exit code, not a death by the signal: the program ended its run itself.
    EXPECT_EQ(r.ExitCode, 130);
    EXPECT_THAT(r.Err, Not(HasSubstr("Error")));
}

// The rows of a CSV log, each split at its commas (no field of these runs is quoted).
std::vector<std::vector<std::string>> CsvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.ends_with('\r')) << line;
        line.pop_back();
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, ',');)
            fields.push_back(field);
        if (line.ends_with(','))
            fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

constexpr auto BoardSwap = 1000ms;  // longer than an unanswered Identify with its retries

TEST_F(CliTest, ALineLoadsBoardAfterBoardAndLogsEachOneAFailureDoesNotStopIt)
{
    const Bytes image = MakeImage(2 * 2048);
    const std::string log = (folder / "line.csv").string();
    sim.SwapBoardAfterFinish(BoardSwap);
    CliProcess cli(ARMLOADER_CLI,
                   {"--device", sim.SlavePath(), "--repeat", "--count", "3", "--log", log, WriteImage(image)},
                   folder);
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdFinish, 1, RunLimit));
    // The second board refuses its first page three times.
    for (int attempt = 1; attempt <= 3; ++attempt)
        sim.SetWriteStatus(0, attempt, 0x01, 0);
    ASSERT_TRUE(cli.WaitForOutput("Плата 2:"));
    // It stays in its bootloader until the technician takes it out.
    sim.ClearFaults();
    sim.SwapBoard(BoardSwap);
    const CliResult r = cli.Wait();

    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("Плата 1: тип 1, версия 0x0100, окончена, 2 стр."));
    EXPECT_THAT(r.Out, HasSubstr("Плата 2: тип 1, версия 0x0100, ошибка, 0 стр."));
    EXPECT_THAT(r.Out, HasSubstr("Плата 3: тип 1, версия 0x0100, окончена, 2 стр."));
    EXPECT_THAT(r.Out, HasSubstr("Итог: плат 3, окончено 2, с ошибкой 1, не та прошивка 0."));
    EXPECT_EQ(sim.Boards(), 3);
    EXPECT_EQ(sim.Log().Count(cmdFinish), 2u);
    EXPECT_EQ(sim.FlashPage(BaseAddress + 2048), Bytes(image.begin() + 2048, image.begin() + 4096));

    const auto rows = CsvRows(ReadFileBytes(log));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], "time");
    const std::string sha = ToHex(Sha256(std::string(image.begin(), image.end())));
    const char* outcomes[] = {"finished", "failed", "finished"};
    for (size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 12u);
        EXPECT_THAT(rows[i][0], testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2}"));
        EXPECT_EQ(rows[i][1], "COM1");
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

TEST_F(CliTest, ABoardThatStaysInItsBootloaderIsNotLoadedTwice)
{
    CliProcess cli(ARMLOADER_CLI, {"--device", sim.SlavePath(), "--repeat", WriteImage(MakeImage(2048))}, folder);
    ASSERT_TRUE(cli.WaitForOutput("Снимите плату"));
    const size_t identifies = sim.Log().Count(cmdIdentify);
    // Several rounds of asking whether the board has gone, each answered.
    ASSERT_TRUE(sim.Log().WaitForCommand(cmdIdentify, identifies + 3, RunLimit));
    cli.Interrupt();
    const CliResult r = cli.Wait();

    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(sim.Log().Count(cmdWritePage), 1u);
    EXPECT_EQ(sim.Log().Count(cmdFinish), 1u);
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
                     folder);
    CliProcess second(ARMLOADER_CLI,
                      {"--device", other.SlavePath(), "--repeat", "--count", "3", "--log", log, image}, otherFolder);

    EXPECT_EQ(first.Wait().ExitCode, 0);
    EXPECT_EQ(second.Wait().ExitCode, 0);
    const auto rows = CsvRows(ReadFileBytes(log));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0][0], "time");
    std::map<std::string, int> perPort;
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 12u) << i;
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
    EXPECT_EQ(sim.Log().Count(cmdLoadPiece), 64u);
}

TEST_F(CliTest, TheLatencyNoteAppearsWhenRepliesAreHeldBackAndNotOtherwise)
{
    // Bytes paced as a 19200-baud line carries them, so that replies take their line time.
    sim.ThrottleOutput(19200);
    for (const int delayMs : {0, 16}) {
        SCOPED_TRACE(delayMs);
        sim.SetReplyDelay(delayMs);
        const CliResult r = Run({"--device", sim.SlavePath(), WriteImage(MakeImage(2048))});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        const auto note = HasSubstr("позже своего времени на линии; за этот запуск это ");
        if (delayMs == 0) {
            EXPECT_THAT(r.Out, Not(note));
        } else {
            EXPECT_THAT(r.Out, note);
        }
    }
}

TEST_F(CliTest, ThePortListShowsTheSettingsPortsAndWhoHoldsThemWithoutOpeningThem)
{
    const fs::path program = ProgramInFolder();
    BootSim held;
    HoldWithLock(held.SlavePath());
    WriteFileBytes(folder / "armloader.ini", "[Ports]\r\nCOM5=" + sim.SlavePath() + "\r\nCOM6=" +
                                                 (folder / "no-such-tty").string() + "\r\nCOM7=" +
                                                 held.SlavePath() + "\r\nCOM8=/dev/null\r\n");

    const CliResult r = Run({"--list-ports"}, program);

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

}  // namespace
