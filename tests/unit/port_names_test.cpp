#include <gtest/gtest.h>

#include "platform/port_names.h"

namespace {

class PortNamesTest : public ::testing::Test {
protected:
    void TearDown() override { ResetPortPaths(true); }
};

TEST_F(PortNamesTest, DefaultTableCoversCom1ToCom32Only)
{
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
    SetPortPath(5, "");
    SetPortPath(33, "/dev/pts/9");  // outside COM1..COM32: ignored
    EXPECT_EQ(PortDevicePath(2), "/dev/pts/7");
    EXPECT_EQ(PortDevicePath(5), "");
    EXPECT_EQ(PortDevicePath(6), "/dev/ttyUSB5");
    EXPECT_EQ(PortDevicePath(33), "");

    ResetPortPaths(false);
    EXPECT_EQ(PortDevicePath(2), "");
    EXPECT_EQ(PortDevicePath(6), "");
    SetPortPath(2, "/dev/pts/7");
    EXPECT_EQ(PortDevicePath(2), "/dev/pts/7");

    ResetPortPaths(true);
    EXPECT_EQ(PortDevicePath(2), "/dev/ttyUSB1");
}

} // namespace
