/*
 * Checks how ports are listed, described and refused, with pseudo-terminals as the devices and an
 * invented sysfs tree as the source of facts about them. The fixture maps COM1 to COM4 onto four
 * terminals and COM5 onto a missing path; the tree ties the first three terminals to entries by
 * device number. OpenWatch counts the opens of a terminal, which shows that a port was judged
 * without being opened. Port paths and tree roots are process-wide settings, so both are put back
 * after each test.
 */
#include "link/latency_note.h"
#include "link/port_listing.h"
#include "platform/port_info.h"
#include "platform/port_names.h"
#include "platform/serial_device.h"
#include "sim/pty_pair.h"
#include "tests/support/open_watch.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Gives "major:minor", for example "136:5", the form of the names under /sys/dev/char. It takes
// st_rdev, the device the node stands for; st_dev would be the file system holding the node.
std::string DeviceNumber(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
}

// A device tree of the system's shape in a temporary folder, its character devices being the
// test's ptys: a USB adapter, the console's UART, and a UART slot with no UART behind it.
class FakeDeviceTree {
public:
    FakeDeviceTree(const std::string& adapter, const std::string& console, const std::string& emptySlot)
    {
        // The USB attributes sit two levels above the ttyUSB0 folder, as in the real sysfs, so a
        // lookup has to climb from the port to reach them.
        const fs::path usb = Sys() / "devices/pci0000:00/usb1/1-2";
        Attribute(usb / "idVendor", "1234");
        Attribute(usb / "idProduct", "abcd");
        Attribute(usb / "manufacturer", "Example Devices");
        Attribute(usb / "product", "RS-485 Cable");
        Attribute(usb / "serial", "EX0042");
        const fs::path port = usb / "1-2:1.0/ttyUSB0";
        Attribute(port / "latency_timer", "16");
        fs::create_directories(Sys() / "bus/usb-serial/drivers/example_sio");
        fs::create_directory_symlink(Sys() / "bus/usb-serial/drivers/example_sio", port / "driver");
        Tty(adapter, port / "tty/ttyUSB0", port, {});

        const fs::path uarts = Sys() / "devices/platform/serial8250";
        // Both slots share one parent device and differ in type: 0 is what Linux reports for a
        // slot without a UART, and it makes COM3 a port with no hardware.
        Tty(console, uarts / "tty/ttyS0", uarts, "4");
        Tty(emptySlot, uarts / "tty/ttyS1", uarts, "0");
        // Naming ttyS0 here is what makes COM2 the console.
        Attribute(Sys() / "devices/virtual/tty/console/active", "tty0 ttyS0");
        fs::create_directories(Sys() / "class/tty");
        fs::create_directory_symlink(Sys() / "devices/virtual/tty/console", Sys() / "class/tty/console");

        fs::create_directories(ById());
        fs::create_symlink(adapter, ById() / "usb-Example_Devices_RS-485_Cable_EX0042-if00-port0");
        // Set last, when the tree is complete. The destructor body resets the roots before the
        // folder member is removed.
        SetSystemPortRoots({Sys().string(), ById().string()});
    }
    ~FakeDeviceTree() { SetSystemPortRoots({}); }

    fs::path Sys() const { return folder / "sys"; }
    fs::path ById() const { return folder / "by-id"; }

private:
    // Creates missing parent folders, so attributes can be written in any order. The added newline
    // is how sysfs ends its values, and it must not show up in the listing.
    static void Attribute(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        WriteFileBytes(file, text + "\n");
    }

    // Builds the path from a device node to its description: dev/char/major:minor leads to entry,
    // and entry/device leads to the hardware. An empty type leaves the type file out, as for the
    // USB adapter.
    void Tty(const std::string& node, const fs::path& entry, const fs::path& device, const std::string& type)
    {
        fs::create_directories(entry);
        fs::create_directory_symlink(device, entry / "device");
        if (!type.empty())
            Attribute(entry / "type", type);
        fs::create_directories(Sys() / "dev/char");
        fs::create_directory_symlink(entry, Sys() / "dev/char" / DeviceNumber(node));
    }

    TempFolder folder;
};

class PortListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPortPaths(false);
        SetPortPath(1, adapter.SlavePath());
        SetPortPath(2, console.SlavePath());
        SetPortPath(3, emptySlot.SlavePath());
        SetPortPath(4, plain.SlavePath());
        SetPortPath(5, "/nonexistent/ttyUSB9");
    }
    void TearDown() override { ResetPortPaths(true); }

    PtyPair adapter, console, emptySlot, plain;
    // Declared after the terminals because it needs their slave paths.
    FakeDeviceTree tree{adapter.SlavePath(), console.SlavePath(), emptySlot.SlavePath()};
};

TEST_F(PortListingTest, TheListShowsPresentPortsWithWhatIsBehindThemAndSkipsTheRest)
{
    const std::vector<ListedPort> ports = ListPorts();

    // COM2 is the console, COM3 an empty slot and COM5 missing, which leaves COM1 and COM4. Fatal,
    // because the lines below index the list.
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].Number, 1);
    EXPECT_EQ(ListedPortText(ports[0]),
              "COM1\t" + adapter.SlavePath() +
                  "\tUSB: Example Devices RS-485 Cable, 1234:abcd, s/n EX0042, драйвер example_sio\n\t" +
                  (tree.ById() / "usb-Example_Devices_RS-485_Cable_EX0042-if00-port0").string());
    EXPECT_EQ(ports[0].Info.LatencyTimerMs, 16);
    EXPECT_EQ(ListedPortText(ports[1]), "COM4\t" + plain.SlavePath() + "\tпсевдотерминал");
}

TEST_F(PortListingTest, TheConsoleAndAnEmptyUartSlotAreNeitherProbedNorOpened)
{
    const OpenWatch consoleOpens(console.SlavePath()), slotOpens(emptySlot.SlavePath()),
        adapterOpens(adapter.SlavePath());
    auto device = CreateSystemSerialDevice();
    EXPECT_FALSE(device->Probe(2));
    EXPECT_EQ(device->LastProblem().Kind, PortProblemKind::Console);
    EXPECT_FALSE(device->Open(3));
    EXPECT_EQ(device->LastProblem().Kind, PortProblemKind::NoHardware);
    // The listing runs under the watches too. The adapter's total of one open belongs to Open(1)
    // below, so listing opened nothing.
    EXPECT_EQ(ListPorts().size(), 2u);
    EXPECT_TRUE(device->Open(1));

    EXPECT_EQ(consoleOpens.Opens(), 0);
    EXPECT_EQ(slotOpens.Opens(), 0);
    EXPECT_EQ(adapterOpens.Opens(), 1);  // the watch does see opens
}

TEST_F(PortListingTest, APortHeldByAnotherProgramIsMarkedWithoutBeingOpened)
{
    // Held by this process: another program as far as the listing's lookup is concerned, which
    // leaves out only its own process. Forked, so the lookup runs in a process of its own.
    const int held = open(plain.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    // Created after the open above, so that open is not counted.
    const OpenWatch opens(plain.SlavePath());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        const std::vector<ListedPort> ports = ListPorts();
        // COM4 is the second listed port. With any other count the child sends nothing, and the
        // parent's text checks fail.
        const std::string text = ports.size() == 2 ? ListedPortText(ports[1]) : "";
        [[maybe_unused]] const auto n = write(fds[1], text.data(), text.size());
        // Skips destructors, which would otherwise remove the temporary folder the parent is still
        // using.
        _exit(0);
    }
    // The read loop ends only when every write end is closed, so keeping this one open would block
    // the parent forever.
    close(fds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(child, nullptr, 0);
    close(held);
    EXPECT_THAT(text, HasSubstr("\tзанят: "));
    EXPECT_THAT(text, HasSubstr("(pid " + std::to_string(getpid()) + ")"));
    EXPECT_EQ(opens.Opens(), 0);
}

TEST_F(PortListingTest, TheLatencyNoteNamesTheAdaptersTimerFile)
{
    ReplyDelays delays;
    // Ten equal delays that match the 16 in the tree's latency_timer.
    for (int i = 0; i < 10; ++i)
        delays.Add(16000);
    const auto note = LatencyNote(delays, DescribePort(adapter.SlavePath()), false);
    ASSERT_TRUE(note);
    // The tree has no class/tty/ttyUSB0 link, so this path has to be composed from the port's
    // name.
    EXPECT_THAT(*note, HasSubstr("16 мс (" + (tree.Sys() / "class/tty/ttyUSB0/device/latency_timer").string() + ")"));
}

} // namespace
