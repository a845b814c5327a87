#include <gtest/gtest.h>

#include "sim/boot_sim.h"
#include "sim/sim_variant.h"
#include "tests/support/case_budget.h"
#include "tests/support/missing_part.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/temp_folder.h"
#include "tests/wine/wine_prefix.h"
#include "tests/support/x_display.h"

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// The Win32 window program of the Windows build under Wine, on an X display of its own with a
// real window manager, driven by keys and read back through the Win32 API (armloader-probe.exe).
namespace {

using namespace std::chrono_literals;

const std::string MainTitle = "BootLoader for ARM  (Лорпа)";
// The system's own file dialog, titled in the Russian that the prefix gives every program.
const std::string OpenDialogTitle = "Открыть";

// One line of the probe's report that starts with `key`, without the key; "" when there is none.
std::string Line(const std::string& report, const std::string& key)
{
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + " ", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

class WindowUnderWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!prefix_.Unusable().empty())
            SKIP_OR_FAIL_MISSING(prefix_.Unusable());
        if (!std::filesystem::exists(prefix_.WindowProgram()) || !std::filesystem::exists(prefix_.Probe()))
            SKIP_OR_FAIL_MISSING("the Windows build has no armloader.exe or armloader-probe.exe");
        display_ = std::make_unique<XDisplay>();
        if (!display_->Unusable().empty())
            SKIP_OR_FAIL_MISSING(display_->Unusable());
        prefix_.EndServer();
        program_ = folder_ / "armloader.exe";
        std::filesystem::copy_file(prefix_.WindowProgram(), program_);
    }

    // The settings beside the program; every COM number but the mapped ones leads nowhere.
    void WriteSettings(const std::string& text) { WriteFileBytes(folder_ / "armloader.ini", text); }
    std::string Settings() const { return ReadFileBytes(folder_ / "armloader.ini"); }

    std::unique_ptr<ChildProcess> StartProgram() const { return prefix_.Start(program_, {}, "", display_->Name()); }

    std::unique_ptr<ChildProcess> StartProbe(const std::vector<std::string>& args) const
    {
        return prefix_.Start(prefix_.Probe(), args, "", display_->Name());
    }

    // The window's report once it is on the screen (the probe waits for it while the case has
    // time left).
    std::string ReadWindow(const std::string& title) const
    {
        const auto wait = std::max(budget_.Left() - 5s, 0ms);
        const ChildResult probe = StartProbe({"window", title, std::to_string(wait.count())})->Wait(budget_.Left());
        EXPECT_EQ(probe.ExitCode, 0) << probe.Output;
        return probe.Output;
    }

    // Waits until no window of this title is left, while the case has time; false if one stays.
    bool WaitGone(const std::string& title) const
    {
        while (budget_.Left() > 5s)
            if (StartProbe({"window", title, "0"})->Wait(budget_.Left()).ExitCode == 1)
                return true;
        return false;
    }

    // Answers a box with a key, typed again while it stays: a key that reaches it before the
    // manager has handed it the focus is lost.
    bool Answer(const std::string& title, const std::string& key) const
    {
        while (budget_.Left() > 10s) {
            display_->Keys(title, {key});
            for (const auto retype = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < retype;)
                if (StartProbe({"window", title, "0"})->Wait(budget_.Left()).ExitCode == 1)
                    return true;
        }
        return false;
    }

    // The desktop of this display goes with it.
    void TearDown() override
    {
        if (display_ && display_->Unusable().empty())
            prefix_.EndServer();
    }

    CaseBudget budget_;
    WinePrefix prefix_;
    TempFolder folder_;
    std::unique_ptr<XDisplay> display_;
    std::filesystem::path program_;
};

TEST_F(WindowUnderWine, MainWindowLayoutTabOrderAndSettingsWrittenAtClose)
{
    BootSim sim;
    const auto port = prefix_.MapPort(2, sim.SlavePath());
    WriteSettings(" \r\n[MainWindow]\r\nLeft=5000\r\nTop=5000\r\n");
    const auto program = StartProgram();
    const std::string window = ReadWindow(MainTitle);

    EXPECT_EQ(Line(window, "client"), "411 232") << window;
    EXPECT_EQ(Line(window, "control 101"), "Button 8 8 393 25 11 Выбрать СОМ-порт") << window;
    EXPECT_EQ(Line(window, "control 104"), "Static 16 37 369 14 11 Порт: COM2") << window;
    EXPECT_EQ(Line(window, "control 102"), "Button 8 56 393 25 11 Открыть файл прошивки") << window;
    EXPECT_EQ(Line(window, "control -1"), "Static 16 85 369 14 11 ") << window;
    EXPECT_EQ(Line(window, "control 106"), "Static 16 102 369 28 11 ") << window;
    EXPECT_EQ(Line(window, "control 103"), "Button 8 134 393 25 11 Загрузить") << window;
    EXPECT_EQ(Line(window, "tab"), "101 102 103") << window;
    EXPECT_EQ(Line(window, "state"), "normal") << window;
    // Centred by the outer frame, whatever the settings said.
    std::istringstream outer(Line(window, "outer"));
    int left = 0, top = 0, width = 0, height = 0;
    outer >> left >> top >> width >> height;
    EXPECT_GT(height, 232) << window;
    EXPECT_EQ(left, (XDisplay::Width - width) / 2) << window;
    EXPECT_EQ(top, (XDisplay::Height - height) / 2) << window;

    EXPECT_EQ(StartProbe({"close", MainTitle})->Wait(budget_.Left()).ExitCode, 0);
    const ChildResult run = program->Wait(budget_.Left());
    ASSERT_FALSE(run.TimedOut) << run.Output;
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(Settings(), " \r\n[MainWindow]\r\nLeft=" + std::to_string(left) + "\r\nTop=" + std::to_string(top) +
                              "\r\nState=0\r\nWidth=" + std::to_string(width) + "\r\nHeight=" +
                              std::to_string(height) + "\r\n[RS232]\r\nPort=2\r\n[Common]\r\nFN=\r\n");
}

TEST_F(WindowUnderWine, DownloadStartedFromTheKeyboardEndsWithTheInformationBox)
{
    BootSim sim;
    const auto port = prefix_.MapPort(5, sim.SlavePath());
    std::vector<uint8_t> rom(3 * 2048);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = static_cast<uint8_t>(i * 13 + i / 97);
    const std::vector<uint8_t> trailer = RomTrailer(1, 0x0100, 0x08004000);
    std::copy(trailer.begin(), trailer.end(), rom.end() - trailer.size());
    WriteFileBytes(folder_ / "firmware.rom", std::string(rom.begin(), rom.end()));
    WriteSettings(" \r\n[RS232]\r\nPort=5\r\n[Common]\r\nFN=" + WinePrefix::WindowsPath(folder_ / "firmware.rom") + "\r\n");

    const auto program = StartProgram();
    ReadWindow(MainTitle);
    // From the first button: Tab to "Открыть файл прошивки", Tab to "Загрузить", Space presses it.
    EXPECT_TRUE(display_->Keys(MainTitle, {"Tab", "Tab", "space"}));
    const std::string box = ReadWindow("Information");
    EXPECT_NE(box.find("Загрузка окончена."), std::string::npos) << box;
    const std::vector<uint8_t> flash = sim.ReadFlash(0x08004000, rom.size());
    EXPECT_TRUE(flash == rom);

    EXPECT_TRUE(display_->Keys("Information", {"Return"}));
    EXPECT_EQ(StartProbe({"window", "Information", "0"})->Wait(budget_.Left()).ExitCode, 1);
    EXPECT_EQ(StartProbe({"close", MainTitle})->Wait(budget_.Left()).ExitCode, 0);
    ASSERT_FALSE(program->Wait(budget_.Left()).TimedOut);
    EXPECT_NE(Settings().find("[RS232]\r\nPort=5\r\n"), std::string::npos) << Settings();
}

// Enter presses the focused button, not a default one: Tab, Enter on "Открыть файл прошивки".
TEST_F(WindowUnderWine, EnterPressesTheFocusedButton)
{
    BootSim sim;
    const auto port = prefix_.MapPort(2, sim.SlavePath());
    const auto program = StartProgram();
    ReadWindow(MainTitle);
    EXPECT_TRUE(display_->Keys(MainTitle, {"Tab", "Return"}));
    EXPECT_NE(ReadWindow(OpenDialogTitle).find("client "), std::string::npos);
    EXPECT_TRUE(display_->Keys(OpenDialogTitle, {"Escape"}));
    EXPECT_EQ(StartProbe({"close", MainTitle})->Wait(budget_.Left()).ExitCode, 0);
    ASSERT_FALSE(program->Wait(budget_.Left()).TimedOut);
}

// A .rom opened with the program (a double-click, or a drop on armloader.exe) comes as its first
// argument: a Cyrillic name reaches it whole through the wide command line, is shown, and is kept
// in the settings in the ANSI code page (1251) as a picked one would be.
TEST_F(WindowUnderWine, AnImageNamedOnTheCommandLineIsShownAndKeptAtClose)
{
    BootSim sim;
    const auto port = prefix_.MapPort(2, sim.SlavePath());
    WriteSettings(" \r\n[RS232]\r\nPort=2\r\n[Common]\r\nFN=C:\\old.rom\r\n");
    const auto image = folder_ / "прошивка платы.rom";
    WriteFileBytes(image, std::string(2048, 'Z'));
    const std::string windowsPath = WinePrefix::WindowsPath(image);
    const auto program = prefix_.Start(program_, {windowsPath}, "ru_RU.UTF-8", display_->Name());
    const std::string window = ReadWindow(MainTitle);
    EXPECT_NE(Line(window, "control -1").find("прошивка платы.rom"), std::string::npos) << window;

    EXPECT_EQ(StartProbe({"close", MainTitle})->Wait(budget_.Left()).ExitCode, 0);
    ASSERT_FALSE(program->Wait(budget_.Left()).TimedOut);
    std::string inCodePage(windowsPath.size(), '\0');
    const iconv_t toCodePage = iconv_open("CP1251", "UTF-8");
    ASSERT_NE(toCodePage, reinterpret_cast<iconv_t>(-1));
    char* in = const_cast<char*>(windowsPath.data());
    char* out = inCodePage.data();
    size_t inLeft = windowsPath.size(), outLeft = inCodePage.size();
    ASSERT_NE(iconv(toCodePage, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1));
    iconv_close(toCodePage);
    inCodePage.resize(inCodePage.size() - outLeft);
    EXPECT_NE(Settings().find("FN=" + inCodePage + "\r\n"), std::string::npos) << Settings();
}

TEST_F(WindowUnderWine, SecondInstanceEndsAtOnceWithoutWritingSettings)
{
    BootSim sim;
    const auto port = prefix_.MapPort(2, sim.SlavePath());
    WriteSettings(" \r\n[Common]\r\nFN=C:\\a.rom\r\n");
    const auto first = StartProgram();
    ReadWindow(MainTitle);

    const ChildResult second = StartProgram()->Wait(budget_.Left());
    ASSERT_FALSE(second.TimedOut) << second.Output;
    EXPECT_EQ(second.ExitCode, 0) << second.Output;
    EXPECT_EQ(Settings(), " \r\n[Common]\r\nFN=C:\\a.rom\r\n");
    // The first one runs on, and writes the settings when it is closed.
    EXPECT_EQ(Line(ReadWindow(MainTitle), "state"), "normal");
    EXPECT_EQ(StartProbe({"close", MainTitle})->Wait(budget_.Left()).ExitCode, 0);
    ASSERT_FALSE(first->Wait(budget_.Left()).TimedOut);
    EXPECT_NE(Settings().find("[MainWindow]"), std::string::npos) << Settings();
}

TEST_F(WindowUnderWine, PortNumberDialogAnswersOkAndEsc)
{
    const struct {
        const char* Key;
        const char* Answer;
    } cases[] = {{"Return", "ok COM3"}, {"Escape", "cancel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        const auto dialog = StartProbe({"dialog", "number"});
        const std::string window = ReadWindow("Выбор номера порта");
        // Taller than the old design, for the port's description and the prompt's second line.
        EXPECT_EQ(Line(window, "client"), "337 123") << window;
        EXPECT_EQ(Line(window, "control 1"), "Button 152 86 80 27 11 OK") << window;
        EXPECT_EQ(Line(window, "control 2"), "Button 244 86 80 27 11 Cancel") << window;
        EXPECT_EQ(Line(window, "control 102").substr(0, 25), "ComboBox 224 8 105 21 11 ") << window;
        EXPECT_TRUE(display_->Keys("Выбор номера порта", {c.Key}));
        const ChildResult answer = dialog->Wait(budget_.Left());
        EXPECT_NE(answer.Output.find(c.Answer), std::string::npos) << answer.Output;
    }
}

// Every other dialog and box of the probe, each shown, read back and answered from the keyboard.
struct ShownWindow {
    const char* Name;
    std::vector<std::string> Args;
    const char* Title;
    const char* Shows;  // a text of its controls
    const char* Key;
    const char* Answer;  // what the probe prints
};

void PrintTo(const ShownWindow& window, std::ostream* out) { *out << window.Name; }

class ProbeWindowUnderWine : public WindowUnderWine, public ::testing::WithParamInterface<ShownWindow> {};

TEST_P(ProbeWindowUnderWine, IsShownReadBackAndAnswered)
{
    const ShownWindow& c = GetParam();
    const auto probe = StartProbe(c.Args);
    const std::string window = ReadWindow(c.Title);
    EXPECT_NE(window.find(c.Shows), std::string::npos) << window;
    // A key that reaches the window before the manager has handed it the focus is lost: typed
    // again while the window is still there after a few seconds.
    ASSERT_TRUE(display_->Keys(c.Title, {c.Key}));
    for (auto retype = std::chrono::steady_clock::now() + 5s; budget_.Left() > 10s;) {
        const bool there = !display_->Run({"xdotool", "search", "--name", std::string("^") + c.Title + "$"}).Output.empty();
        if (!there)
            break;
        if (std::chrono::steady_clock::now() > retype) {
            display_->Keys(c.Title, {c.Key});
            retype = std::chrono::steady_clock::now() + 5s;
        }
    }
    const ChildResult answer = probe->Wait(budget_.Left());
    ASSERT_FALSE(answer.TimedOut) << answer.Output;
    EXPECT_NE(answer.Output.find(c.Answer), std::string::npos) << answer.Output;
}

INSTANTIATE_TEST_SUITE_P(
    Probe, ProbeWindowUnderWine,
    ::testing::Values(
        ShownWindow{"Password", {"dialog", "password"}, "Контроль доступа",
                    "Данная команда будет выполняться только после ввода пароля!", "Escape", "cancel"},
        ShownWindow{"Rate", {"dialog", "rate"}, "Выбор скорости обмена СОМ-порта", "Button", "Return", "ok 19200"},
        ShownWindow{"PortType", {"dialog", "type"}, "Выбор типа порта", "Button", "Return", "ok 2"},
        ShownWindow{"Error", {"message", "error"}, "Error", "Нет свободного COM-порта!", "Return", "closed"},
        ShownWindow{"Information", {"message", "info"}, "Information", "Загрузка окончена.", "Return", "closed"},
        ShownWindow{"Confirmation", {"message", "confirm"}, "Confirm", "Продолжить?", "Return", "yes"}),
    [](const ::testing::TestParamInfo<ShownWindow>& info) { return std::string(info.param.Name); });

// The progress window, as a download drives it, refuses its close box; Esc cancels.
TEST_F(WindowUnderWine, ProgressWindowRefusesToCloseAndEscCancels)
{
    const auto probe = StartProbe({"progress", "120"});
    const std::string window = ReadWindow("Progress...");
    EXPECT_EQ(Line(window, "control 2"), "Button 75 80 111 25 11 Cancel") << window;
    EXPECT_EQ(StartProbe({"close", "Progress..."})->Wait(budget_.Left()).ExitCode, 0);
    const std::string after = ReadWindow("Progress...");
    EXPECT_NE(after.find("Загрузка прошивки..."), std::string::npos) << after;
    EXPECT_TRUE(display_->Keys("Progress...", {"Escape"}));
    const ChildResult run = probe->Wait(budget_.Left());
    ASSERT_FALSE(run.TimedOut) << run.Output;
    EXPECT_NE(run.Output.find("cancelled"), std::string::npos) << run.Output;
}

// The stored state of the main window, under a real window manager. State 2 (maximised) is the
// next case: the window has no maximise box, so Wine offers the manager no maximising, and
// openbox refuses it; Wine then follows the manager back to the normal state.
TEST_F(WindowUnderWine, StoredStateOpensTheWindowInThatState)
{
    BootSim sim;
    const auto port = prefix_.MapPort(2, sim.SlavePath());
    const struct {
        int Stored;
        const char* State;
    } cases[] = {{0, "normal"}, {1, "minimized"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.State);
        WriteSettings(" \r\n[MainWindow]\r\nState=" + std::to_string(c.Stored) + "\r\nLeft=20\r\nTop=30\r\n");
        const auto program = StartProgram();
        const std::string window = ReadWindow(MainTitle);
        EXPECT_EQ(Line(window, "state"), c.State) << window;
        // And the window manager has made it so, which it confirms a moment later.
        const char* atom = "_NET_WM_STATE_HIDDEN";
        std::string atoms;
        for (const auto deadline = std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(10s, budget_.Left());
             std::chrono::steady_clock::now() < deadline;) {
            atoms = display_->Run({"sh", "-c", "xprop -id $(xdotool search --limit 1 --name 'BootLoader for ARM') _NET_WM_STATE"})
                        .Output;
            if (c.Stored == 0 || atoms.find(atom) != std::string::npos)
                break;
        }
        EXPECT_EQ(atoms.find(atom) != std::string::npos, c.Stored == 1) << atoms;
    }
}

// Maximised as Windows maximises a window without a maximise box: in Wine's own desktop, where no
// window manager refuses it. The window keeps the state to the end and stores it again.
TEST_F(WindowUnderWine, StoredMaximisedStateOpensTheWindowMaximised)
{
    BootSim sim;
    const auto port = prefix_.MapPort(2, sim.SlavePath());
    WriteSettings(" \r\n[MainWindow]\r\nState=2\r\nLeft=20\r\nTop=30\r\n");
    const WinePrefix::OwnDesktop desktop(prefix_);
    const auto program = StartProgram();
    const std::string window = ReadWindow(MainTitle);
    EXPECT_EQ(Line(window, "state"), "maximized") << window;

    EXPECT_EQ(StartProbe({"close", MainTitle})->Wait(budget_.Left()).ExitCode, 0);
    ASSERT_FALSE(program->Wait(budget_.Left()).TimedOut);
    EXPECT_NE(Settings().find("[MainWindow]\r\nState=2\r\n"), std::string::npos) << Settings();
}

// The names of the managed windows, bottom to top.
std::vector<std::string> Stacking(const XDisplay& display)
{
    const std::string output =
        display
            .Run({"sh", "-c",
                  "for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do "
                  "xdotool getwindowname $w; done"})
            .Output;
    std::vector<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

std::string ActiveWindowName(const XDisplay& display)
{
    std::string name = display.Run({"sh", "-c", "xdotool getactivewindow getwindowname"}).Output;
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

void WriteRom(const std::filesystem::path& file)
{
    std::vector<uint8_t> rom(2048 + 7, 0x5A);
    const std::vector<uint8_t> trailer = RomTrailer(1, 0x0100, 0x08004000);
    std::copy(trailer.begin(), trailer.end(), rom.end() - trailer.size());
    WriteFileBytes(file, std::string(rom.begin(), rom.end()));
}

// A second start with a file hands it over and ends; the running window shows the file, and
// during a download says it takes it after (while the run waits for a board that never answers).
TEST_F(WindowUnderWine, ASecondStartHandsItsFileToTheRunningWindow)
{
    BootSim sim;
    sim.IgnoreIdentify(1000000);
    const auto port = prefix_.MapPort(2, sim.SlavePath());
    WriteRom(folder_ / "firmware.rom");
    WriteRom(folder_ / "big.rom");
    WriteRom(folder_ / "next.rom");
    WriteSettings(" \r\n[RS232]\r\nPort=2\r\n[Common]\r\nFN=" + WinePrefix::WindowsPath(folder_ / "firmware.rom") + "\r\n");
    const auto first = StartProgram();
    ReadWindow(MainTitle);
    const auto handOver = [this](const std::string& file) {
        const ChildResult second =
            prefix_.Start(program_, {WinePrefix::WindowsPath(folder_ / file)}, "", display_->Name())->Wait(budget_.Left());
        EXPECT_FALSE(second.TimedOut) << second.Output;
        EXPECT_EQ(second.ExitCode, 0) << second.Output;
    };
    handOver("big.rom");
    EXPECT_NE(Line(ReadWindow(MainTitle), "control -1").find("big.rom"), std::string::npos);

    EXPECT_TRUE(display_->Keys(MainTitle, {"Tab", "Tab", "space"}));
    ReadWindow("Progress...");
    handOver("next.rom");
    const std::string progress = ReadWindow("Progress...");
    EXPECT_NE(progress.find("Файл next.rom будет взят после загрузки."), std::string::npos) << progress;
    EXPECT_EQ(ActiveWindowName(*display_), "Progress...");
    EXPECT_NE(Line(ReadWindow(MainTitle), "control -1").find("big.rom"), std::string::npos);
    EXPECT_TRUE(display_->Keys("Progress...", {"Escape"}));
    EXPECT_TRUE(WaitGone("Progress..."));
    EXPECT_NE(Line(ReadWindow(MainTitle), "control -1").find("next.rom"), std::string::npos);

    EXPECT_EQ(StartProbe({"close", MainTitle})->Wait(budget_.Left()).ExitCode, 0);
    ASSERT_FALSE(first->Wait(budget_.Left()).TimedOut);
    EXPECT_NE(Settings().find("next.rom\r\n"), std::string::npos) << Settings();
}

// A board of another type: the error box opens above the progress window, with the keys.
TEST_F(WindowUnderWine, TheBoxOfAMismatchIsAboveTheProgressWindowWithTheKeys)
{
    BootSim sim;
    sim.SetIdentity(244, SimIdentity{2, 0x0100});
    const auto port = prefix_.MapPort(2, sim.SlavePath());
    WriteRom(folder_ / "firmware.rom");
    WriteSettings(" \r\n[RS232]\r\nPort=2\r\n[Common]\r\nFN=" + WinePrefix::WindowsPath(folder_ / "firmware.rom") + "\r\n");
    const auto program = StartProgram();
    ReadWindow(MainTitle);
    EXPECT_TRUE(display_->Keys(MainTitle, {"Tab", "Tab", "space"}));
    EXPECT_NE(ReadWindow("Error").find("Тип МК не совпадает с версией ПО."), std::string::npos);
    ASSERT_TRUE(display_->WaitForManager(budget_.Left()));
    const std::vector<std::string> stacking = Stacking(*display_);
    const auto at = [&stacking](const std::string& name) { return std::find(stacking.begin(), stacking.end(), name); };
    ASSERT_NE(at("Progress..."), stacking.end()) << ::testing::PrintToString(stacking);
    EXPECT_GT(at("Error"), at("Progress...")) << ::testing::PrintToString(stacking);
    EXPECT_EQ(ActiveWindowName(*display_), "Error");
    EXPECT_TRUE(display_->Keys("Error", {"Return"}));
    EXPECT_EQ(StartProbe({"window", "Progress...", "0"})->Wait(budget_.Left()).ExitCode, 1);
    EXPECT_EQ(StartProbe({"close", MainTitle})->Wait(budget_.Left()).ExitCode, 0);
    ASSERT_FALSE(program->Wait(budget_.Left()).TimedOut);
}

// The saved port is gone: the window names the one that stands in for it, and Download asks
// first; without any usable port, Download says so and shows no progress window.
TEST_F(WindowUnderWine, AMissingSavedPortIsToldAndConfirmedBeforeTheDownload)
{
    WriteRom(folder_ / "firmware.rom");
    WriteSettings(" \r\n[RS232]\r\nPort=9\r\n[Common]\r\nFN=" + WinePrefix::WindowsPath(folder_ / "firmware.rom") + "\r\n");
    BootSim sim;
    const auto port = prefix_.MapPort(3, sim.SlavePath());
    const auto program = StartProgram();
    const std::string window = ReadWindow(MainTitle);
    EXPECT_EQ(Line(window, "control 104"), "Static 16 37 369 14 11 Порт: COM3") << window;
    EXPECT_EQ(Line(window, "control 106"),
              "Static 16 102 369 28 11 Сохранённый порт COM9 не найден, вместо него взят COM3.")
        << window;
    EXPECT_TRUE(display_->Keys(MainTitle, {"Tab", "Tab", "space"}));
    EXPECT_NE(ReadWindow("Confirm").find("Сохранённый порт COM9 не найден. Загрузить прошивку через COM3?"),
              std::string::npos);
    EXPECT_TRUE(display_->Keys("Confirm", {"Escape"}));
    EXPECT_TRUE(WaitGone("Confirm"));
    EXPECT_EQ(StartProbe({"window", "Progress...", "0"})->Wait(budget_.Left()).ExitCode, 1);
    EXPECT_TRUE(sim.Log().Frames().empty());
    EXPECT_EQ(StartProbe({"close", MainTitle})->Wait(budget_.Left()).ExitCode, 0);
    ASSERT_FALSE(program->Wait(budget_.Left()).TimedOut);
}

// No port at all: told at the start, and again at Download, which shows no progress window.
TEST_F(WindowUnderWine, DownloadWithoutAUsablePortSaysSoAndDoesNotStart)
{
    WriteRom(folder_ / "firmware.rom");
    WriteSettings(" \r\n[RS232]\r\nPort=2\r\n[Common]\r\nFN=" + WinePrefix::WindowsPath(folder_ / "firmware.rom") + "\r\n");
    const auto program = StartProgram();
    EXPECT_NE(ReadWindow("Error").find("Нет свободного COM-порта!"), std::string::npos);
    EXPECT_TRUE(Answer("Error", "Return"));
    EXPECT_NE(Line(ReadWindow(MainTitle), "control 104").find("Порт: нет свободного"), std::string::npos);
    EXPECT_TRUE(display_->Keys(MainTitle, {"Tab", "Tab", "space"}));
    EXPECT_NE(ReadWindow("Error").find("Нет свободного COM-порта!"), std::string::npos);
    EXPECT_EQ(StartProbe({"window", "Progress...", "0"})->Wait(budget_.Left()).ExitCode, 1);
    EXPECT_TRUE(Answer("Error", "Return"));
    EXPECT_EQ(StartProbe({"close", MainTitle})->Wait(budget_.Left()).ExitCode, 0);
    ASSERT_FALSE(program->Wait(budget_.Left()).TimedOut);
}

} // namespace
