/*
 * Checks the table that turns COM numbers into device paths, and the two helpers that add or strip
 * the Windows device prefix on a port name. The table is shared state: SetPortPath, LoadPortPaths
 * and ResetPortPaths change it, and PortDevicePath reads whatever they left. The name helpers take
 * a string and give a string, with no table behind them.
 */
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "platform/port_names.h"
#include "tests/support/temp_folder.h"

namespace {

class PortNamesTest : public ::testing::Test {
protected:
    // Puts the default table back, so an override set in one test cannot reach the next one.
    void TearDown() override { ResetPortPaths(true); }
};

TEST_F(PortNamesTest, DefaultTableCoversCom1ToCom32Only)
{
    // Numbers go in blocks of eight, and the device index starts again at 0 in each: COM9 is
    // ttyACM0, COM17 is ttyS0. The cases take both ends of each block and the numbers just outside
    // the range.
    const std::pair<int, const char*> cases[] = {
        {1, "/dev/ttyUSB0"}, {8, "/dev/ttyUSB7"}, {9, "/dev/ttyACM0"}, {16, "/dev/ttyACM7"},
        {17, "/dev/ttyS0"},  {24, "/dev/ttyS7"},  {25, "/dev/ttyAMA0"}, {32, "/dev/ttyAMA7"},
        {0, ""},             {-1, ""},            {33, ""},
    };
    for (const auto& [n, path] : cases) {
        EXPECT_EQ(DefaultPortDevicePath(n), path) << n;
        EXPECT_EQ(PortDevicePath(n), path) << n;
    }
}

TEST_F(PortNamesTest, OverridesWinAndResetForgetsThem)
{
    SetPortPath(2, "/dev/pts/7");
    // An empty path set here leaves the number without a device, unlike an empty value in a
    // settings file.
    SetPortPath(5, "");
    SetPortPath(33, "/dev/pts/9");  // outside COM1..COM32: ignored
    EXPECT_EQ(PortDevicePath(2), "/dev/pts/7");
    EXPECT_EQ(PortDevicePath(5), "");
    EXPECT_EQ(PortDevicePath(6), "/dev/ttyUSB5");
    EXPECT_EQ(PortDevicePath(33), "");

    // With false the table is left empty, defaults included; with true it holds the defaults
    // again.
    ResetPortPaths(false);
    EXPECT_EQ(PortDevicePath(2), "");
    EXPECT_EQ(PortDevicePath(6), "");
    SetPortPath(2, "/dev/pts/7");
    EXPECT_EQ(PortDevicePath(2), "/dev/pts/7");

    ResetPortPaths(true);
    EXPECT_EQ(PortDevicePath(2), "/dev/ttyUSB1");
}

TEST_F(PortNamesTest, SettingsFileOverridesSingleNumbers)
{
    TempFolder folder;
    const auto file = folder / "armloader.ini";
    // COM1 stands in another section and must not count. Key case and spaces around the equals
    // sign do not matter, and quotes come off while the space inside them stays.
    WriteFileBytes(file, "[Common]\r\nCOM1=/dev/wrong\r\n[ports]\r\ncom2 = /dev/pts/4\r\nCOM7=\r\n"
                         "COM32=\"/dev/serial/by-id/usb adapter\"\r\nCOM33=/dev/pts/5\r\n");
    LoadPortPaths(TIniFile(file.string()));
    EXPECT_EQ(PortDevicePath(1), "/dev/ttyUSB0");
    EXPECT_EQ(PortDevicePath(2), "/dev/pts/4");
    EXPECT_EQ(PortDevicePath(7), "/dev/ttyUSB6");  // an empty value keeps the default
    EXPECT_EQ(PortDevicePath(32), "/dev/serial/by-id/usb adapter");
    EXPECT_EQ(PortDevicePath(33), "");
}

} // namespace

TEST_F(PortNamesTest, ABareComNameGoesThroughTheDeviceNamespace)
{
    // The prefix is added when the whole name is COM and digits, in either case. A name that
    // already has a prefix must not get a second one.
    const std::pair<const char*, const char*> cases[] = {
        {"COM12", "\\\\.\\COM12"},       {"com3", "\\\\.\\com3"},
        {"\\\\.\\COM12", "\\\\.\\COM12"}, {"\\\\?\\COM5", "\\\\?\\COM5"},
        {"COM", "COM"},                  {"COM1a", "COM1a"},
        {"XCOM1", "XCOM1"},              {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"", ""},
    };
    for (const auto& [name, opened] : cases)
        EXPECT_EQ(DeviceNamespaceName(name), opened) << name;
}

namespace {

// A Windows user knows \\?\COM3 as COM3; URLs and device paths stay as they are.
TEST(ShownPortPath, WithoutTheDeviceNamespacePrefix)
{
    // A network share also begins with two backslashes but must stay whole.
    const std::pair<const char*, const char*> cases[] = {
        {"\\\\?\\COM3", "COM3"},
        {"\\\\.\\COM12", "COM12"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"rfc2217://10.0.0.5:2001", "rfc2217://10.0.0.5:2001"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"", ""},
    };
    for (const auto& [path, shown] : cases)
        EXPECT_EQ(ShownPortPath(path), shown) << path;
}

} // namespace
