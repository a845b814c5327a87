#include "link/bootloader_commands.h"
#include "sim/boot_sim.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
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
