/*
 * Checks the INI settings file against real files in a temporary folder, and window placement
 * against a fake window. Opening a TMIniFile creates a missing file, and values written through it
 * are compared byte for byte with the expected text. For reading, each case writes a file, opens
 * it anew and lets ReadPlacement push the values through the setters of FakeWindow, whose final
 * Placement shows which keys were applied, corrected or skipped.
 */
#include "app/forms/settings_file.h"
#include "platform/process.h"
#include "platform/settings_folder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct Placement {
    int state, left, top, width, height;
    bool operator==(const Placement&) const = default;
};

// gtest prints both sides of a failed comparison through this; without it a Placement would show
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const Placement& p)
{
    return os << "{" << p.state << ", " << p.left << ", " << p.top << ", " << p.width << ", " << p.height
              << "}";
}

// A window that takes what it is given, except a maximised state when it cannot be maximised.
class FakeWindow : public TWindowPlacement {
public:
    FakeWindow(Placement p, bool resizable, bool maximizable = true)
        : p_(p), resizable_(resizable), maximizable_(maximizable)
    {
    }
    Placement Now() const { return p_; }

    int WindowState() const override { return p_.state; }
    void SetWindowState(int state) override
    {
        // A refused maximise leaves the old state: State=2 on a window at 0 keeps it at 0.
        // ReadPlacement is then expected to go on to Left and Top instead of stopping after State.
        if (state != wsMaximized || maximizable_)
            p_.state = state;
    }
    int Left() const override { return p_.left; }
    void SetLeft(int left) override { p_.left = left; }
    int Top() const override { return p_.top; }
    void SetTop(int top) override { p_.top = top; }
    int Width() const override { return p_.width; }
    void SetWidth(int width) override { p_.width = width; }
    int Height() const override { return p_.height; }
    void SetHeight(int height) override { p_.height = height; }
    bool Resizable() const override { return resizable_; }

private:
    Placement p_;
    bool resizable_;
    bool maximizable_;
};

TEST(SettingsFile, IsNamedAfterTheExecutable)
{
    // The test program, like every Linux program, has no extension: ".ini" is appended.
    EXPECT_EQ(SettingsFileName(), ExecutablePath() + ".ini");
}

TEST(SettingsFile, MissingFileIsCreatedAsOneBlankLineAndAnExistingOneIsKept)
{
    TempFolder folder;
    const auto path = folder / "armloader.ini";
    TMIniFile created(path.string());
    EXPECT_EQ(ReadFileBytes(path), std::string("\x20\x0D\x0A"));
    // The blank line holds no section, so the lookup falls back to the default.
    EXPECT_EQ(created.ReadString("Common", "FN", "none"), "none");

    WriteFileBytes(path, "[Common]\r\nFN=/fw/a.rom\r\n");
    TMIniFile existing(path.string());
    EXPECT_EQ(ReadFileBytes(path), "[Common]\r\nFN=/fw/a.rom\r\n");
}

TEST(SettingsFile, CreationFailureNamesTheFile)
{
    TempFolder folder;
    // The parent folder does not exist, so the file cannot be created and the constructor has to
    // throw.
    const auto path = folder / "missing" / "armloader.ini";
    try {
        TMIniFile ini(path.string());
        FAIL() << "no error";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(e.path1(), path);
        EXPECT_NE(std::string(e.what()).find("settings file"), std::string::npos) << e.what();
    }
}

TEST(SettingsFile, FirstCloseAddsTheSectionsBehindTheBlankLine)
{
    TempFolder folder;
    const auto path = folder / "armloader.ini";
    TMIniFile ini(path.string());
    // Maximised and fixed: all five values are written all the same.
    const FakeWindow window({2, -5, 7, 417, 240}, false);
    // Sections appear in the file in the order they are first written, and an empty string still
    // leaves its key, as FN= shows.
    ini.WriteInteger("RS232", "Port", 3);
    ini.WriteString("Common", "FN", "");
    ini.WritePlacement("MainWindow", window);
    EXPECT_EQ(ReadFileBytes(path),
              " \r\n[RS232]\r\nPort=3\r\n[Common]\r\nFN=\r\n"
              "[MainWindow]\r\nState=2\r\nLeft=-5\r\nTop=7\r\nWidth=417\r\nHeight=240\r\n");
}

TEST(SettingsFile, ReadPlacementAppliesTheStoredValuesInTurn)
{
    const Placement start{0, 50, 60, 417, 240};
    // Each case begins at start, which supplies the expected value of a key that is missing,
    // unreadable or not read. A coordinate of -32000 becomes 0, a negative size becomes 100, and
    // $20 and 0x20 both read as 32.
    const struct {
        const char* name;
        std::string stored;
        bool resizable;
        bool maximizable;
        Placement expected;
    } cases[] = {
        {"all values, resizable", "State=1\r\nLeft=10\r\nTop=20\r\nWidth=300\r\nHeight=200\r\n",
         true, true, {1, 10, 20, 300, 200}},
        {"size not read for a fixed border", "State=0\r\nLeft=10\r\nTop=20\r\nWidth=-5\r\nHeight=200\r\n",
         false, true, {0, 10, 20, 417, 240}},
        {"negative size gives 100", "Width=-5\r\nHeight=-1\r\n", true, true, {0, 50, 60, 100, 100}},
        {"minimised off screen gives 0, 0", "State=1\r\nLeft=-32000\r\nTop=-32000\r\n", true, true,
         {1, 0, 0, 417, 240}},
        {"maximised reads only State", "State=2\r\nLeft=-32000\r\nTop=5\r\nWidth=-5\r\nHeight=9\r\n",
         true, true, {2, 50, 60, 417, 240}},
        {"a window that stays normal reads on", "State=2\r\nLeft=-32000\r\nTop=5\r\n", false, false,
         {0, 0, 5, 417, 240}},
        {"other letter case", "state=1\r\nLEFT=$20\r\ntop=0x20\r\n", false, true, {1, 32, 32, 417, 240}},
        {"unknown state and text keep the current values", "State=7\r\nLeft=abc\r\n", false, true, start},
        {"missing keys keep the current values", "", true, true, start},
    };
    TempFolder folder;
    const auto path = folder / "armloader.ini";
    for (const auto& c : cases) {
        // The section is stored in lower case but asked for as MainWindow: section names match
        // whatever their case, like the keys.
        WriteFileBytes(path, " \r\n[mainwindow]\r\n" + c.stored);
        FakeWindow window(start, c.resizable, c.maximizable);
        TMIniFile(path.string()).ReadPlacement("MainWindow", window);
        EXPECT_EQ(window.Now(), c.expected) << c.name;
    }
}

}  // namespace
