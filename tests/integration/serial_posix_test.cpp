#include <gtest/gtest.h>

#include "platform/port_names.h"
#include "platform/serial_device.h"
#include "sim/pty_pair.h"
#include "tests/support/missing_part.h"
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int Port = 3;
constexpr int WaitMs = 5000;  // bound for data that is already on its way

std::vector<uint8_t> AllByteValues()
{
    std::vector<uint8_t> bytes(256);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

// COM3 names a fresh pty; every other number names nothing, so no real port is ever opened.
class SerialPosixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPortPaths(false);
        SetPortPath(Port, pty.SlavePath());
    }
    void TearDown() override { ResetPortPaths(true); }

    // A second descriptor on the port, as another program would hold it.
    int OpenOther() const
    {
        const int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        return fd;
    }

    // The port's exclusive flag, read through a descriptor of our own (root passes the flag).
    int ExclusiveFlag() const
    {
        const int other = OpenOther();
        int exclusive = -1;
        EXPECT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
        close(other);
        return exclusive;
    }

    void WriteMaster(const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(write(pty.Master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    std::vector<uint8_t> ReadMaster(size_t count)
    {
        std::vector<uint8_t> got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{pty.Master(), POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0)
                continue;
            uint8_t buf[512];
            const ssize_t n = read(pty.Master(), buf, sizeof buf);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    std::vector<uint8_t> ReadDevice(size_t count)
    {
        std::vector<uint8_t> got;
        while (got.size() < count && device->WaitReadable(WaitMs)) {
            uint8_t buf[512];
            const long n = device->Read(buf, sizeof buf);
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    PtyPair pty;
    std::unique_ptr<SerialDevice> device = CreateSystemSerialDevice();
};

TEST_F(SerialPosixTest, OpenIsExclusiveEvenForRootAndCloseReleasesThePort)
{
    ASSERT_TRUE(device->Open(Port));
    EXPECT_TRUE(device->IsOpen());
    EXPECT_GE(device->Handle(), 0);

    auto second = CreateSystemSerialDevice();
    EXPECT_FALSE(second->Open(Port));
    EXPECT_FALSE(second->Probe(Port));

    device->Close();
    EXPECT_EQ(device->Handle(), -1);
    // The pty outlives our descriptor: the exclusive flag must not stay behind on it.
    const int other = OpenOther();
    int exclusive = -1;
    ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(other);
    EXPECT_TRUE(second->Probe(Port));
    EXPECT_TRUE(second->Open(Port));
}

TEST_F(SerialPosixTest, ProbeAndOpenYieldToALockHolder)
{
    const int other = OpenOther();
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(device->Probe(Port));
    EXPECT_FALSE(device->Open(Port));
    EXPECT_EQ(device->LastProblem().Kind, PortProblemKind::Held);
    close(other);
    EXPECT_TRUE(device->Probe(Port));
}

// A child process of the test: runs body, reports one line through a pipe, then waits to be killed
// (or exits with body's code when it returns one).
class Child {
public:
    explicit Child(const std::function<std::string()>& body)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string line = body() + "\n";
            [[maybe_unused]] const auto n = write(fds[1], line.data(), line.size());
            for (;;)
                pause();
        }
        close(fds[1]);
        read_ = fds[0];
    }
    ~Child()
    {
        Kill();
        if (read_ >= 0)
            close(read_);
    }

    pid_t Pid() const { return pid_; }
    // The child's line, once it has written it.
    std::string Line()
    {
        std::string line;
        char c;
        while (line.size() < 256 && read(read_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    void Kill()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int read_ = -1;
};

TEST_F(SerialPosixTest, EachPortErrorSaysWhy)
{
    TempFolder folder;
    WriteFileBytes(folder / "plain.rom", "not a port");
    struct Case {
        std::string Path;
        PortProblemKind Kind;
    };
    const Case cases[] = {
        {"/nonexistent/ttyUSB0", PortProblemKind::NoDevice},
        {"", PortProblemKind::NoDevice},
        {"/dev/null", PortProblemKind::NotSerial},
        {folder.Path().string(), PortProblemKind::NotSerial},
        {(folder / "plain.rom").string(), PortProblemKind::NotSerial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        SetPortPath(Port, c.Path);
        EXPECT_FALSE(device->Probe(Port));
        EXPECT_EQ(device->LastProblem().Kind, c.Kind);
        EXPECT_FALSE(device->Open(Port));
        EXPECT_EQ(device->LastProblem().Kind, c.Kind);
    }
    for (int n : {0, 1, 33, -1}) {
        EXPECT_FALSE(device->Probe(n)) << n;
    }
}

// Held by its lock or only by its exclusive flag (which root could pass, and must not use): the
// holder is named and keeps the port as it had it.
TEST_F(SerialPosixTest, APortHeldByAnotherProgramNamesItsNameAndProcessId)
{
    const std::string path = pty.SlavePath();
    const int master = pty.Master();
    for (const bool flagOnly : {false, true}) {
        SCOPED_TRACE(flagOnly ? "exclusive flag" : "lock");
        Child holder([&] {
            close(master);  // a terminal program, not the maker of the pseudo-terminal
            const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const bool held = fd >= 0 && (flagOnly ? ioctl(fd, TIOCEXCL) : flock(fd, LOCK_EX | LOCK_NB)) == 0;
            return std::string(held ? "held" : "failed");
        });
        ASSERT_EQ(holder.Line(), "held");

        EXPECT_FALSE(device->Probe(Port));
        EXPECT_FALSE(device->Open(Port));
        const PortProblem problem = device->LastProblem();
        EXPECT_EQ(problem.Kind, PortProblemKind::Held);
        EXPECT_EQ(problem.Holder.Pid, holder.Pid());
        EXPECT_FALSE(problem.Holder.Name.empty());
        EXPECT_EQ(ExclusiveFlag(), flagOnly ? 1 : 0);
    }
}

TEST_F(SerialPosixTest, PermissionDeniedNamesTheGroupThatOwnsTheDevice)
{
    if (geteuid() != 0)
        SKIP_OR_FAIL_MISSING("needs root to open the port as another user");
    // A pty's slave belongs to root and the tty group: an ordinary user may not open it.
    struct stat st {};
    ASSERT_EQ(stat(pty.SlavePath().c_str(), &st), 0);
    Child user([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return std::string("no user");
        auto own = CreateSystemSerialDevice();
        if (own->Open(Port))
            return std::string("opened");
        const PortProblem problem = own->LastProblem();
        return std::to_string(static_cast<int>(problem.Kind)) + " " + problem.Group;
    });
    const group* owner = getgrgid(st.st_gid);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(user.Line(),
              std::to_string(static_cast<int>(PortProblemKind::PermissionDenied)) + " " + owner->gr_name);
}

TEST_F(SerialPosixTest, AnExclusiveFlagLeftByAKilledRunIsTakenOver)
{
    Child run([] {
        // Kept open until the kill: the run never gets to close its port.
        SerialDevice* own = CreateSystemSerialDevice().release();
        return std::string(own->Open(Port) ? "open" : "failed");
    });
    ASSERT_EQ(run.Line(), "open");
    EXPECT_FALSE(device->Open(Port));  // a live run holds its lock
    run.Kill();

    // The pty outlives the killed run, and so does its flag.
    EXPECT_EQ(ExclusiveFlag(), 1);

    EXPECT_TRUE(device->Probe(Port));
    EXPECT_TRUE(device->Open(Port));
    EXPECT_EQ(device->LastProblem().Kind, PortProblemKind::None);
}

// An ordinary user cannot pass a flag that a killed run left on a pseudo-terminal whose maker
// lives on: the reason says so, and names the maker.
TEST_F(SerialPosixTest, AnExclusiveFlagLeftOnAPseudoTerminalIsToldAsSuchToAnOrdinaryUser)
{
    if (geteuid() != 0)
        SKIP_OR_FAIL_MISSING("needs root to run processes as another user");
    constexpr uid_t Nobody = 65534;
    ASSERT_EQ(chown(pty.SlavePath().c_str(), Nobody, Nobody), 0);
    const int master = pty.Master();
    // Dumpable again, as after a program start: else its /proc entries stay root's.
    const auto asNobody = [](const std::function<std::string()>& body) {
        return [body] {
            const bool user = setgid(Nobody) == 0 && setuid(Nobody) == 0 && prctl(PR_SET_DUMPABLE, 1) == 0;
            return user ? body() : std::string("no user");
        };
    };
    // The maker of the pseudo-terminal, as an ordinary user: it holds the master, inherited.
    Child maker(asNobody([] { return std::string("ready"); }));
    ASSERT_EQ(maker.Line(), "ready");
    Child run(asNobody([master] {
        close(master);
        SerialDevice* own = CreateSystemSerialDevice().release();
        return std::string(own->Open(Port) ? "open" : "failed");
    }));
    ASSERT_EQ(run.Line(), "open");
    run.Kill();

    Child next(asNobody([master] {
        close(master);
        auto own = CreateSystemSerialDevice();
        if (own->Open(Port))
            return std::string("opened");
        const PortProblem problem = own->LastProblem();
        return std::to_string(static_cast<int>(problem.Kind)) + " " + std::to_string(problem.Holder.Pid);
    }));
    EXPECT_EQ(next.Line(),
              std::to_string(static_cast<int>(PortProblemKind::ExclusiveFlagLeft)) + " " + std::to_string(maker.Pid()));
}

TEST_F(SerialPosixTest, ProbeOfAFreePortChangesNothing)
{
    const int other = OpenOther();
    termios cooked{};
    ASSERT_EQ(tcgetattr(other, &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO;
    cooked.c_iflag |= ICRNL | IXON;
    cfsetspeed(&cooked, B1200);
    ASSERT_EQ(tcsetattr(other, TCSANOW, &cooked), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(other, &before), 0);

    EXPECT_TRUE(device->Probe(Port));

    termios after{};
    ASSERT_EQ(tcgetattr(other, &after), 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // Nothing held after the probe either.
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
}

TEST_F(SerialPosixTest, LineSettingsAreAppliedAndReadBackFromTheDevice)
{
    ASSERT_TRUE(device->Open(Port));
    struct Case {
        LineSettings asked;
        LineSettings expected;  // a pty forces 8 data bits and no parity
    };
    const Case cases[] = {
        {{250000, 8, 0, 2}, {250000, 8, 0, 2}},
        {{4800, 8, 0, 0}, {4800, 8, 0, 0}},
        {{19200, 7, 2, 2}, {19200, 8, 0, 2}},
        {{115200, 8, 3, 0}, {115200, 8, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.BaudRate);
        ASSERT_TRUE(device->SetLine(c.asked));
        LineSettings got{};
        ASSERT_TRUE(device->GetLine(got));
        EXPECT_EQ(got.BaudRate, c.expected.BaudRate);
        EXPECT_EQ(got.ByteSize, c.expected.ByteSize);
        EXPECT_EQ(got.Parity, c.expected.Parity);
        EXPECT_EQ(got.StopBits, c.expected.StopBits);
    }

    // Settings no port can run are refused and leave the line as it was.
    const LineSettings refused[] = {{0, 8, 0, 0}, {9600, 9, 0, 0}, {9600, 4, 0, 0},
                                    {9600, 8, 5, 0}, {9600, 8, 0, 1}, {9600, 8, 0, 3}};
    for (const LineSettings& line : refused) {
        EXPECT_FALSE(device->SetLine(line));
        LineSettings got{};
        ASSERT_TRUE(device->GetLine(got));
        EXPECT_EQ(got.BaudRate, 115200u);
    }
}

TEST_F(SerialPosixTest, EveryByteValuePassesUnchangedBothWays)
{
    // Start from a cooked terminal: the open has to make it raw.
    const int other = OpenOther();
    termios cooked{};
    ASSERT_EQ(tcgetattr(other, &cooked), 0);
    cooked.c_iflag |= ICRNL | IXON | ISTRIP;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    ASSERT_EQ(tcsetattr(other, TCSANOW, &cooked), 0);
    close(other);

    ASSERT_TRUE(device->Open(Port));
    // A pty has no modem lines: the calls are quietly without effect.
    device->SetDTR(true);
    device->SetRTS(true);
    device->SetRTS(false);

    const std::vector<uint8_t> bytes = AllByteValues();
    EXPECT_EQ(device->Write(bytes.data(), bytes.size()), 256);
    EXPECT_EQ(ReadMaster(bytes.size()), bytes);

    WriteMaster(bytes);
    EXPECT_EQ(ReadDevice(bytes.size()), bytes);
    // An echo would have been queued ahead of this marker.
    const uint8_t marker = 0xA5;
    EXPECT_EQ(device->Write(&marker, 1), 1);
    EXPECT_EQ(ReadMaster(1), std::vector<uint8_t>{marker});
}

TEST_F(SerialPosixTest, PurgeInputDiscardsWhatHasArrived)
{
    ASSERT_TRUE(device->Open(Port));
    WriteMaster({1, 2, 3});
    ASSERT_TRUE(device->WaitReadable(WaitMs));
    device->PurgeInput();
    uint8_t byte = 0;
    EXPECT_EQ(device->Read(&byte, 1), 0);

    WriteMaster({4});
    EXPECT_EQ(ReadDevice(1), std::vector<uint8_t>{4});
}

TEST_F(SerialPosixTest, ReadAndWaitReadableWithNothingThenWakeOnData)
{
    ASSERT_TRUE(device->Open(Port));
    uint8_t byte = 0;
    EXPECT_EQ(device->Read(&byte, 1), 0);
    EXPECT_FALSE(device->WaitReadable(20));

    // A waiter that would block for longer than the test may run must be woken by the byte.
    auto waiter = std::async(std::launch::async, [&] { return device->WaitReadable(600000); });
    WriteMaster({0x5A});
    EXPECT_TRUE(waiter.get());
    EXPECT_EQ(device->Read(&byte, 1), 1);
    EXPECT_EQ(byte, 0x5A);
}

TEST_F(SerialPosixTest, VanishedPortFailsAtOnce)
{
    ASSERT_TRUE(device->Open(Port));
    pty.Close();
    uint8_t byte = 0;
    EXPECT_EQ(device->Read(&byte, 1), -1);
    EXPECT_FALSE(device->WaitReadable(600000));
    EXPECT_EQ(device->Write(&byte, 1), -1);
}

TEST_F(SerialPosixTest, WriteGivesUpWhenTheLineStopsDrainingWithAShortCountNotAsGone)
{
    ASSERT_TRUE(device->Open(Port));
    // A fast line keeps the allowance for draining short.
    ASSERT_TRUE(device->SetLine({3000000, 8, 0, 0}));
    // The other end never reads, so the queues fill up and stay full.
    const std::vector<uint8_t> block(1 << 20, 0x55);
    const long written = device->Write(block.data(), block.size());
    EXPECT_GE(written, 0);
    EXPECT_LT(written, static_cast<long>(block.size()));
}

TEST_F(SerialPosixTest, ClosedDeviceRefusesEverythingQuietly)
{
    LineSettings line{};
    uint8_t byte = 0;
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(device->Handle(), -1);
    EXPECT_FALSE(device->GetLine(line));
    EXPECT_FALSE(device->SetLine({9600, 8, 0, 0}));
    EXPECT_EQ(device->Read(&byte, 1), -1);
    EXPECT_EQ(device->Write(&byte, 1), -1);
    EXPECT_FALSE(device->WaitReadable(600000));
    device->SetDTR(true);
    device->PurgeInput();
    device->PurgeOutput();
    device->Close();
}

} // namespace
