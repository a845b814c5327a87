/*
 * Checks the window rules that need no real window: placement, settings, arguments, path
 * shortening, progress state and the commands of the main form. The main-form tests give
 * MainFormBehaviour a view that records calls, a settings file in a temporary folder, a scripted
 * serial line and a message recorder. The usual path is to write the settings, call FirstShow, run
 * commands and call CloseRequested, which saves the settings. The link pointer, the application's
 * components, the access flag and the port paths live outside the fixture, so they are reset after
 * each test and partly between rows that build a new behaviour.
 */
#include "app/forms/main_form_behaviour.h"
#include "app/forms/program_help.h"
#include "app/forms/main_form_design.h"
#include "app/forms/path_line.h"
#include "app/forms/progress_form_state.h"
#include "common/clock.h"
#include "common/language.h"
#include "common/messages.h"
#include "common/window_geometry.h"
#include "link/access_gate.h"
#include "app/dialogs/dialog_rules.h"
#include "link/rs_link.h"
#include "platform/component.h"
#include "platform/file_names.h"
#include "platform/port_names.h"
#include "link/downloads/variant_downloads.h"
#include "tests/support/scripted_progress.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

// The window behaviour that the Qt and Win32 front ends share, through a view that only records.
namespace {

TEST(WindowGeometry, CentredByOuterSizesAndNeverOffTheTopLeft)
{
    struct Case {
        DesignRect Area;
        int Width, Height;
        DesignPoint At;
    };
    // Half of the free space is added to the area's origin, with the fraction dropped: 303 + (417
    // - 267) / 2 = 378 and 260 + (248 - 145) / 2 = 311. A window larger than its area would get a
    // negative place, such as 10 + (100 - 267) / 2 = -73, and is held at 0.
    const Case cases[] = {
        // The main window (411 x 216 client, a 29-pixel title bar and 3-pixel borders) on 1024 x 768.
        {{0, 0, 1024, 768}, 417, 248, {303, 260}},
        // The progress window over that main window's outer frame.
        {{303, 260, 417, 248}, 267, 145, {378, 311}},
        // A screen or window smaller than the window itself.
        {{10, 5, 100, 50}, 267, 145, {0, 0}},
        {{0, 0, 200, 100}, 417, 248, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CentredOver(c.Area, c.Width, c.Height), c.At) << c.Width << "x" << c.Height;
}

TEST(SettingsPath, WholeFileNameWithIniOnLinux)
{
    // The ending is added to the whole file name and replaces nothing, so armloader.old keeps its
    // .old. A dot in a folder name, as in v1.2, has no effect.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/armloader/armloader", "/opt/armloader/armloader.ini"},
        // A copy under another name runs beside the first and must not share its settings.
        {"/opt/armloader/armloader.old", "/opt/armloader/armloader.old.ini"},
        {"/home/user/v1.2/armloader", "/home/user/v1.2/armloader.ini"},
    };
    for (const auto& [executable, settings] : cases)
        EXPECT_EQ(SettingsPathOf(executable), settings);
}

TEST(BaudRateDialogRules, TextIsBroughtWithinTheLimits)
{
    // Whole numbers are held between 110 and 921600, even when they have more digits than 32 bits
    // can carry. Blanks around the number and a plus sign are accepted. Text that is not one
    // number, such as "12a", "1 2" or a lone minus, gives no rate instead of a limit.
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"57600", 57600},   {" 19200 ", 19200},   {"+9600", 9600},     {"50", 110},
        {"-5", 110},        {"1000000", 921600},  {"99999999999999999999", 921600},
        {"", std::nullopt}, {"12a", std::nullopt}, {"1 2", std::nullopt}, {"-", std::nullopt},
    };
    for (const auto& [text, rate] : cases)
        EXPECT_EQ(BaudRateOfText(text), rate) << '"' << text << '"';
    EXPECT_EQ(HelpUnavailableText(10305), "Справка недоступна (раздел 10305).");
}

TEST(ProgressFormState, GaugeClampsAndRedrawsOnlyOnAChange)
{
    ProgressFormState state;
    EXPECT_EQ(state.Label, "Прогресс");
    // The steps build on one another, starting from position 0. The comparison comes after the
    // clamping, so 100 following 150 is no change, and neither is 0 following -5.
    const struct {
        int Set, Shown;
        bool Redrawn;
    } steps[] = {{0, 0, false}, {42, 42, true}, {42, 42, false}, {150, 100, true},
                 {100, 100, false}, {-5, 0, true}, {0, 0, false}};
    for (const auto& s : steps) {
        EXPECT_EQ(state.SetProgress(s.Set), s.Redrawn) << s.Set;
        EXPECT_EQ(state.Position(), s.Shown) << s.Set;
    }
}

TEST(ProgressFormState, EscOnlyWhileCancelIsVisibleAndTheFlagStays)
{
    ProgressFormState state;
    state.CancelVisible = false;
    // With Cancel hidden, Escape returns false and leaves the flag unset; once the button is
    // visible the same key sets it.
    EXPECT_FALSE(state.EscapePressed());
    EXPECT_FALSE(state.Cancelled());
    state.CancelVisible = true;
    EXPECT_TRUE(state.EscapePressed());
    EXPECT_TRUE(state.Cancelled());
    // A click made before the button was hidden still counts.
    state.CancelVisible = false;
    state.CancelClicked();
    EXPECT_TRUE(state.Cancelled());
}

// A window with a 3-pixel border and a 29-pixel title bar: the outer size is what gets centred.
// A minimised or maximised window keeps its state when its normal place is moved.
class RecordingView : public MainFormView, public TWindowPlacement {
public:
    static constexpr int Border = 3;
    static constexpr int Title = 29;

    // Calls in the order they came, each as a name, a blank and the argument. Tests compare these
    // strings exactly, so new wording here must be followed there.
    std::vector<std::string> Calls;
    int State = wsNormal;
    int NormalLeft = 0;
    int NormalTop = 0;
    // The answer of the open dialog; empty stands for a dialog that was cancelled.
    std::optional<std::string> OpenAnswer;
    // Kept out of Calls, so a note does not disturb exact comparisons of that list. Only the
    // latest text is held, and empty means that no note is showing.
    std::string Note;

    // The last call that starts with `what`, without it; "" when there is none.
    std::string Last(const std::string& what) const
    {
        // Goes back from the newest call. The blank after `what` stops a name from matching a
        // longer one with the same start, and rfind at position 0 tests only the beginning. A call
        // recorded without an argument, such as BringToFront, is not found this way.
        for (auto it = Calls.rbegin(); it != Calls.rend(); ++it)
            if (it->rfind(what + " ", 0) == 0)
                return it->substr(what.size() + 1);
        return {};
    }

    void ShowFileName(const std::string& fileName) override { Calls.push_back("ShowFileName " + fileName); }
    void ShowPort(const PathLine& line) override { Calls.push_back("ShowPort " + line.Whole()); }
    void ShowNote(const std::string& text) override { Note = text; }
    void ShowProgressNote(const std::string& text) override { Calls.push_back("ShowProgressNote " + text); }
    void BringToFront() override { Calls.push_back("BringToFront"); }
    void SetPortCaption(const std::string& caption) override { Calls.push_back("SetPortCaption " + caption); }
    void EnableLinkCommands(bool enabled) override
    {
        Calls.push_back(enabled ? "EnableLinkCommands on" : "EnableLinkCommands off");
    }
    // The view is its own placement, so what the behaviour does to the window can be read from
    // State, NormalLeft and NormalTop.
    TWindowPlacement& Placement() override { return *this; }
    DesignRect ScreenArea() const override { return {0, 0, 1024, 768}; }
    void SetOpenDialogFolder(const std::string& folder) override { Calls.push_back("SetOpenDialogFolder " + folder); }
    std::optional<std::string> RunOpenDialog() override { return OpenAnswer; }
    void UseFullStop() override { Calls.push_back("UseFullStop"); }

    int WindowState() const override { return State; }
    void SetWindowState(int state) override { State = state; }
    int Left() const override { return NormalLeft; }
    void SetLeft(int left) override { NormalLeft = left; }
    int Top() const override { return NormalTop; }
    void SetTop(int top) override { NormalTop = top; }
    // The outer width: the client width and a border on either side. Height adds the title bar as
    // well. The size setters do nothing, so a stored size cannot change what gets centred.
    int Width() const override { return MainFormDesign::ClientWidth + 2 * Border; }
    void SetWidth(int) override {}
    int Height() const override { return MainFormDesign::ClientHeight + Title + 2 * Border; }
    void SetHeight(int) override {}
    bool Resizable() const override { return false; }
};

class MainFormBehaviourTest : public ::testing::Test {
protected:
    // The order of the members matters: settings is formed from folder, and clock and messages
    // stand before the scoped objects built on them. Destruction runs the other way, so a scoped
    // object is gone before the object it refers to.
    TempFolder folder;
    const std::filesystem::path settings = folder / "armloader.ini";
    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedSerial line{clock};
    RecordingMessageBackend messages;
    ScopedMessageBackend useMessages{messages};
    RecordingView view;

    void SetUp() override
    {
        ResetPortPaths(false);
        // COM3 is the single port on offer unless a test changes the list.
        line.Available = {3};
        // The folder named in Options for the lock of a running copy. Being inside the temporary
        // folder, it keeps a test from meeting another test or a real running program.
        std::filesystem::create_directory(folder / "locks");
    }
    void TearDown() override
    {
        // The components go first, and the global pointer is then cleared so that the next
        // behaviour does not start with this test's link. Tests that build several behaviours in a
        // loop repeat these two steps themselves.
        Application().DestroyComponents();
        LinkDevice = nullptr;
        AccessGranted = false;
        ResetPortPaths(true);
    }
    MainFormOptions Options() const { return {settings.string(), "armloader", (folder / "locks").string()}; }
};

TEST_F(MainFormBehaviourTest, FirstShowRunsTheStartUpThenCentresTheNormalPlaceInTheStoredState)
{
    // The stored Left and Top are there to be ignored: 5000 would put the window off the screen,
    // yet it ends at 303, 250. Only the state is taken from the file.
    const struct {
        const char* Stored;
        int State;
    } cases[] = {{"State=0\r\nLeft=5000\r\nTop=5000\r\n", TWindowPlacement::wsNormal},
                 {"State=1\r\nLeft=20\r\nTop=30\r\n", TWindowPlacement::wsMinimized},
                 {"State=2\r\n", TWindowPlacement::wsMaximized}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        WriteFileBytes(settings, std::string(" \r\n[Common]\r\nFN=/srv/a.rom\r\n[MainWindow]\r\n") + c.Stored);
        // A new view drops the calls of the row before, so front() and back() below speak of this
        // start alone.
        view = RecordingView();
        MainFormBehaviour behaviour(view, Options());
        behaviour.FirstShow();
        behaviour.FirstShow(); // shown again from the task bar: nothing more happens
        // What follows << is evaluated only when the assertion fails, so front() is not called on
        // an empty list.
        ASSERT_TRUE(messages.Messages.empty()) << messages.Texts().front();
        EXPECT_EQ(view.Calls.front(), "UseFullStop");
        // The link commands come on as the last step, so they are not offered while the start-up
        // is still under way.
        EXPECT_EQ(view.Calls.back(), "EnableLinkCommands on");
        EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "ShowFileName /srv/a.rom"), 1);
        EXPECT_EQ(view.Last("ShowPort"), "Порт: COM3");
        EXPECT_EQ(view.State, c.State);
        // (1024 - 417) / 2 and (768 - 267) / 2: by the outer frame, not the client area.
        EXPECT_EQ(view.NormalLeft, 303);
        EXPECT_EQ(view.NormalTop, 250);
        Application().DestroyComponents();
        LinkDevice = nullptr;
    }
}

TEST_F(MainFormBehaviourTest, OpenCommandTakesTheConfirmedFileOnly)
{
    MainFormBehaviour behaviour(view, Options());
    behaviour.FirstShow();
    view.Calls.clear();
    // OpenAnswer is still empty, as after a cancelled dialog: neither the file name nor the view
    // may change.
    behaviour.bOpenClick();
    EXPECT_EQ(behaviour.FirmwareFileName, "");
    EXPECT_TRUE(view.Calls.empty());
    view.OpenAnswer = "/srv/images/unit.rom";
    behaviour.bOpenClick();
    EXPECT_EQ(behaviour.FirmwareFileName, "/srv/images/unit.rom");
    EXPECT_EQ(view.Calls, std::vector<std::string>{"ShowFileName /srv/images/unit.rom"});

    // True lets the window close, and the settings have been written by then.
    EXPECT_TRUE(behaviour.CloseRequested());
    EXPECT_NE(ReadFileBytes(settings).find("FN=/srv/images/unit.rom\r\n"), std::string::npos);
}

TEST_F(MainFormBehaviourTest, AnImageNamedAtStartIsUsedAsIfPicked)
{
    WriteFileBytes(settings, " \r\n[Common]\r\nFN=/srv/old.rom\r\n");
    MainFormOptions options = Options();
    // The named file takes the place of the stored one before any name is shown, so the old name
    // does not appear even briefly, and the close saves the new one.
    options.ImageFile = "/srv/images/named.rom";
    MainFormBehaviour behaviour(view, options);
    behaviour.FirstShow();
    EXPECT_EQ(behaviour.FirmwareFileName, "/srv/images/named.rom");
    EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "ShowFileName /srv/images/named.rom"), 1);
    EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "ShowFileName /srv/old.rom"), 0);
    EXPECT_TRUE(behaviour.CloseRequested());
    EXPECT_NE(ReadFileBytes(settings).find("FN=/srv/images/named.rom\r\n"), std::string::npos);
}

TEST_F(MainFormBehaviourTest, ACompilersOutputOrProgramPastTheLastPageIsRefusedBeforeThePortIsOpened)
{
    // 2048-byte pages: 100 bytes of program between the last page and the trailer would be lost.
    std::string partial(2048 + 100, '\x11');
    // The length is given because the trailer contains zero bytes, at which a plain C string would
    // end. The file is one page of 2048 bytes, 100 further bytes and a trailer of 7. Those 100 are
    // 0x11, so the message counts all of them as not 0xFF.
    partial += std::string("\x01\x00\x01\x00\x00\x00\x08", 7);
    // In the ELF row the literal is split after \x7F, because a hex escape takes in the hex digits
    // that follow it and E is one.
    const struct {
        const char* Name;
        std::string Content;
        const char* Message;
    } cases[] = {
        {"Intel HEX", ":0100000041BE\n:00000001FF\n",
         "— это Intel HEX, а не образ .rom: его надо сначала преобразовать в .rom (armloader-cli --make-rom)."},
        {"ELF", std::string("\x7F" "ELF\x01\x01\x01", 7) + std::string(60, '\0'), "— это ELF, а не образ .rom"},
        {"program past the last page", partial,
         "после последней целой страницы (2048 байт) остаётся 100 байт, из них 100 не 0xFF"},
    };
    MainFormBehaviour behaviour(view, Options());
    behaviour.FirstShow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        messages.Messages.clear();
        // The start-up has already used the port. With its events cleared, whatever is recorded
        // below comes from the click.
        line.Events.clear();
        const std::string file = (folder / "firmware.rom").string();
        WriteFileBytes(file, c.Content);
        behaviour.FirmwareFileName = file;
        behaviour.bLoadProgClick();
        ASSERT_EQ(messages.Texts().size(), 1u);
        EXPECT_NE(messages.Texts().front().find(file), std::string::npos) << messages.Texts().front();
        EXPECT_NE(messages.Texts().front().find(c.Message), std::string::npos) << messages.Texts().front();
        EXPECT_TRUE(line.Events.empty());
    }
}

TEST(MainFormArguments, TheFirstArgumentNamesTheImageFromTheFolderItWasNamedIn)
{
    // An empty argument counts as none, and arguments after the first are ignored. An absolute
    // path passes unchanged, blanks included, while a relative one is joined to the current
    // folder.
    EXPECT_EQ(MainFormOptionsFromArguments({}).ImageFile, "");
    EXPECT_EQ(MainFormOptionsFromArguments({""}).ImageFile, "");
    EXPECT_EQ(MainFormOptionsFromArguments({"/srv/a b.rom", "/srv/other.rom"}).ImageFile, "/srv/a b.rom");
    EXPECT_EQ(MainFormOptionsFromArguments({"прошивка.rom"}).ImageFile,
              (std::filesystem::current_path() / "прошивка.rom").string());
}

TEST(MainFormArguments, HelpAndVersionAreAnsweredAndAnImageIsNot)
{
    // value_or turns a missing answer into an empty string, so the comparison fails in the
    // ordinary way and nothing is thrown.
    for (const char* option : {"-h", "--help"})
        EXPECT_EQ(WindowProgramHelp({option}).value_or("").rfind("Использование: armloader [ФАЙЛ.rom]\n", 0), 0u);
    EXPECT_THAT(WindowProgramHelp({"--version"}).value_or(""),
                ::testing::MatchesRegex("armloader [0-9]+\\.[0-9]+\\.[0-9]+\n"));
    EXPECT_FALSE(WindowProgramHelp({}));
    // An option placed after an image name is not answered with the help.
    EXPECT_FALSE(WindowProgramHelp({"плата.rom", "--help"}));
}

// The help in English names the same options and has no Russian word left in it.
TEST(MainFormArguments, TheEnglishHelpIsEnglishWithTheSameOptions)
{
    // The words that start with a dash after a blank or a comma.
    const auto optionsOf = [](const std::string& help) {
        std::set<std::string> options;
        // A dash inside a word, as in armloader-cli, is skipped because of the character before
        // it. After an option the search resumes at the option's end, so its own dashes are not
        // met again. If an option closes the text, end is npos, at becomes npos - 1, and the next
        // search starts at npos and finds nothing.
        for (size_t at = help.find('-'); at != std::string::npos; at = help.find('-', at + 1)) {
            if (at == 0 || (help[at - 1] != ' ' && help[at - 1] != ','))
                continue;
            const size_t end = help.find_first_of(" ,\n", at);
            options.insert(help.substr(at, end - at));
            at = end - 1;
        }
        return options;
    };
    const std::string russian = WindowProgramHelp({"--help"}).value_or("");
    // The language is a setting for the whole process. It is put back to Russian before the
    // checks, because other tests compare Russian texts.
    UseLanguage(Language::English);
    const std::string english = WindowProgramHelp({"-h"}).value_or("");
    UseLanguage(Language::Russian);
    EXPECT_EQ(english.rfind("Usage: armloader [FILE.rom]\n", 0), 0u) << english;
    // 0xD0 and 0xD1 are the bytes that begin Russian letters in UTF-8, so finding neither means
    // that no such letter is left.
    EXPECT_EQ(english.find_first_of("\xD0\xD1"), std::string::npos) << english;
    // Sets compare without regard to order or repetition. The fixed list in the next check catches
    // an option that is lost from both languages at once.
    EXPECT_EQ(optionsOf(english), optionsOf(russian));
    EXPECT_EQ(optionsOf(english), (std::set<std::string>{"-h", "--help", "--job", "--version"}));
}

TEST_F(MainFormBehaviourTest, AnUnreadableSettingsFileIsToldOnceAndNeverWritten)
{
    // The length is given because the content has zero bytes near its start, where a plain C
    // string would end.
    const std::string binary("\x7f" "ELF\0\0[RS232]\r\nPort=3\r\n", 22);
    WriteFileBytes(settings, binary);
    {
        // The block ends the behaviour's life before the file is compared, so a write made while
        // closing or while being destroyed would be noticed.
        MainFormBehaviour behaviour(view, Options());
        behaviour.FirstShow();
        EXPECT_EQ(view.Calls.back(), "EnableLinkCommands on");  // the program goes on with defaults
        EXPECT_TRUE(behaviour.CloseRequested());
    }
    // The start and the close both happen with the unreadable file in place, yet only one message
    // may come of it.
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], "Файл настроек " + settings.string() +
                                       " не читается. Программа работает с настройками по умолчанию и не "
                                       "будет его перезаписывать.");
    EXPECT_EQ(ReadFileBytes(settings), binary);
}

// An unplugged adapter at start: this run uses the lowest free port, and the settings keep the
// stored one for the next start.
TEST_F(MainFormBehaviourTest, AStoredPortAbsentAtStartIsKeptInTheSettings)
{
    WriteFileBytes(settings, " \r\n[RS232]\r\nPort=9\r\n");
    MainFormBehaviour behaviour(view, Options());
    behaviour.FirstShow();
    EXPECT_EQ(LinkDevice->PortNumber, 3);
    EXPECT_TRUE(behaviour.CloseRequested());
    EXPECT_NE(ReadFileBytes(settings).find("[RS232]\r\nPort=9\r\n"), std::string::npos) << ReadFileBytes(settings);
    // The change of port at start raises no message box.
    EXPECT_TRUE(messages.Messages.empty());
}

TEST_F(MainFormBehaviourTest, NoFreePortAtStartIsToldByTheWindowOnce)
{
    line.Available = {};
    MainFormBehaviour behaviour(view, Options());
    behaviour.FirstShow();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{Text(NoFreePortMessage)});
    // The whole start makes 32 probes; a second search for a free port would raise the count.
    EXPECT_EQ(line.Probes.size(), 32u);
}

// Each character counts one: a line of `width` characters.
bool FitsIn(const std::string& text, size_t width)
{
    size_t characters = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The two bytes D0
    // BF of one Russian letter therefore count once, and so do the three bytes of the ellipsis.
    for (const char c : text)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters <= width;
}

TEST(FittedLine, ThePathLosesTheMiddleOfItsFolderAndTheFileNameStaysWhole)
{
    // What is kept of the folder is divided between its two ends, the front getting the odd
    // character. For width 24 the file name with its slash takes 10 and the ellipsis 1, which
    // leaves 13: 7 in front and 6 behind. A name that must be cut itself is divided the same way,
    // "a-ve" and "rom". A path without a folder has nothing to give up and is returned whole, even
    // if it is too wide.
    const struct {
        PathLine Line;
        size_t Width;
        const char* Shown;
    } cases[] = {
        {{"", "/srv/a.rom", ""}, 40, "/srv/a.rom"},
        {{"", "/home/user/projects/board/v2/firmware.rom", ""}, 30, "/home/us…board/v2/firmware.rom"},
        {{"", "/home/пользователь/прошивки/плата.rom", ""}, 24, "/home/п…ошивки/плата.rom"},
        {{"", "C:\\Users\\tech\\Desktop\\images\\big.rom", ""}, 20, "C:\\Use…mages\\big.rom"},
        // Only a name wider than the line loses characters of its own: its start and end stay.
        {{"", "/srv/a-long-name.rom", ""}, 17, "…/a-long-name.rom"},
        {{"", "/srv/a-very-long-firmware-name.rom", ""}, 10, "…/a-ve…rom"},
        {{"", "firmware-without-folder.rom", ""}, 10, "firmware-without-folder.rom"},
        // The text around the path stays.
        {{"Port: COM3 (", "/dev/serial/by-id/usb-adapter-port0", ")"}, 36, "Port: COM3 (/d…id/usb-adapter-port0)"},
    };
    for (const auto& c : cases) {
        // FittedLine knows the width only through this question about a candidate text, so the
        // unit of measure is the caller's choice.
        const std::string shown = FittedLine(c.Line, [&c](const std::string& text) { return FitsIn(text, c.Width); });
        EXPECT_EQ(shown, c.Shown) << c.Line.Whole();
    }
    // PathMarker shows where the path belongs in a message, and the text on either side of it
    // becomes the part that is not shortened.
    EXPECT_EQ(PathLineOf(std::string("Порт: COM3 (") + PathMarker + ")", "/dev/ttyUSB0").Whole(),
              "Порт: COM3 (/dev/ttyUSB0)");
}

TEST_F(MainFormBehaviourTest, ThePortLineShowsThePortWithWhatItNames)
{
    SetPortPath(3, "/dev/ttyUSB0");
    // This path says no more than the port's own name, so the line shows COM4 without brackets,
    // whereas /dev/ttyUSB0 is added to COM3.
    SetPortPath(4, "\\\\?\\COM4");
    line.Available = {3, 4};
    const struct {
        const char* Stored;
        const char* Shown;
    } cases[] = {{"Port=3", "Порт: COM3 (/dev/ttyUSB0)"}, {"Port=4", "Порт: COM4"}};
    for (const auto& c : cases) {
        WriteFileBytes(settings, std::string(" \r\n[RS232]\r\n") + c.Stored + "\r\n");
        view = RecordingView();
        MainFormBehaviour behaviour(view, Options());
        behaviour.FirstShow();
        EXPECT_EQ(view.Last("ShowPort"), c.Shown);
        EXPECT_EQ(view.Note, "");
        Application().DestroyComponents();
        LinkDevice = nullptr;
    }
}

// The stored port is unplugged: the window says which port stands in for it, and Download asks
// before anything goes out on it.
TEST_F(MainFormBehaviourTest, AStandInPortIsToldAndConfirmedBeforeTheDownload)
{
    WriteFileBytes(settings, " \r\n[RS232]\r\nPort=9\r\n");
    const std::string image = (folder / "firmware.rom").string();
    // One whole page and the trailer, with nothing between them, so the check of the image does
    // not stop the download before the question about the port.
    WriteFileBytes(image, std::string(2048, '\xFF') + std::string("\x01\x00\x01\x00\x00\x00\x08", 7));
    MainFormBehaviour behaviour(view, Options());
    behaviour.FirstShow();
    behaviour.FirmwareFileName = image;
    EXPECT_EQ(view.Note, "Сохранённый порт COM9 не найден, вместо него взят COM3.");

    ScriptedProgress progress;
    // Cancelling at the first poll ends a run soon after it begins. Created counts the runs that
    // got as far as a progress window.
    progress.CancelAtPoll = 1;
    messages.Answers = {mrNo};
    // The start-up may have opened COM3 already, so the refusal is judged by the count not
    // growing.
    const int opened = line.Count("open 3");  // the start-up's
    behaviour.bLoadProgClick();
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Kind, MessageKind::Confirmation);
    EXPECT_EQ(messages.Messages[0].Text, "Сохранённый порт COM9 не найден. Загрузить прошивку через COM3?");
    EXPECT_EQ(progress.Created, 0);
    EXPECT_EQ(line.Count("open 3"), opened);

    // Agreed once, the port is not asked about again in this run.
    messages.Answers = {mrYes};
    // Two downloads but one new question: the total of two messages includes the one answered with
    // No.
    behaviour.bLoadProgClick();
    behaviour.bLoadProgClick();
    EXPECT_EQ(messages.Messages.size(), 2u);
    EXPECT_EQ(progress.Created, 2);

    // The saved adapter is back: it is used, and nothing is left to tell.
    line.Available = {3, 9};
    behaviour.bLoadProgClick();
    EXPECT_EQ(LinkDevice->PortNumber, 9);
    EXPECT_EQ(view.Note, "");
    EXPECT_EQ(view.Last("ShowPort"), "Порт: COM9");
    EXPECT_EQ(progress.Created, 3);
}

// A user whom no port lets in: Download says why and starts nothing.
TEST_F(MainFormBehaviourTest, DownloadWithoutAUsablePortSaysWhyAndDoesNotStart)
{
    SetPortPath(3, "/dev/ttyUSB0");
    line.Available = {3};
    // The port exists but is held elsewhere, which the window has to treat as having no port at
    // all.
    line.TakenByOthers = {3};
    MainFormBehaviour behaviour(view, Options());
    behaviour.FirstShow();
    // The start has already told of the missing port; after clearing, the one message left must
    // come from the click.
    messages.Messages.clear();
    EXPECT_EQ(view.Last("ShowPort"), "Порт: нет свободного");
    ScriptedProgress progress;
    // This test does not write the image, and the message that comes first is still the one about
    // the port.
    behaviour.FirmwareFileName = (folder / "firmware.rom").string();
    behaviour.bLoadProgClick();
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Kind, MessageKind::Error);
    EXPECT_EQ(messages.Messages[0].Text, NoFreePortText(*LinkDevice));
    EXPECT_EQ(progress.Created, 0);
    EXPECT_TRUE(line.Events.empty());

    // The port freed meanwhile is found at the next Download.
    line.TakenByOthers = {};
    progress.CancelAtPoll = 1;
    // The search for a port runs again on each of these clicks, so the freed COM3 is found
    // although the start had none.
    behaviour.bLoadProgClick();
    EXPECT_EQ(progress.Created, 1);
    EXPECT_EQ(view.Last("ShowPort"), "Порт: COM3 (/dev/ttyUSB0)");
}

TEST_F(MainFormBehaviourTest, AFileHandedOverIsTakenAtOnceOrOnceTheDownloadEnds)
{
    MainFormBehaviour behaviour(view, Options());
    behaviour.FirstShow();
    // The first copy has a channel for files handed over by later starts; a second instance gets
    // nullptr instead.
    ASSERT_NE(behaviour.HandOvers(), nullptr);
    view.Calls.clear();
    behaviour.FileHandedOver("/srv/images/big.rom");
    EXPECT_EQ(behaviour.FirmwareFileName, "/srv/images/big.rom");
    EXPECT_EQ(view.Calls, (std::vector<std::string>{"BringToFront", "ShowFileName /srv/images/big.rom"}));

    // During a download: told in both windows, taken after the run, written at the close.
    ScriptedProgress progress;
    std::string firmwareDuringRun;
    progress.OnLabel = [&](const std::string& label) {
        // The hand-over is made from inside the run, when the power-cycle label appears; other
        // labels are passed over.
        if (label != Text(PowerCycleLabel))
            return;
        behaviour.FileHandedOver("/srv/images/next.rom");
        // Copied during the run, because the name has changed by the time bLoadProgClick returns.
        // The note is checked here for the same reason: it is empty again after the run.
        firmwareDuringRun = behaviour.FirmwareFileName;
        EXPECT_EQ(view.Note, "Файл next.rom будет взят после загрузки.");
    };
    progress.CancelAtPoll = 1;
    view.Calls.clear();
    behaviour.bLoadProgClick();
    EXPECT_EQ(firmwareDuringRun, "/srv/images/big.rom");
    EXPECT_EQ(view.Last("ShowProgressNote"), "Файл next.rom будет взят после загрузки.");
    EXPECT_EQ(behaviour.FirmwareFileName, "/srv/images/next.rom");
    EXPECT_EQ(view.Last("ShowFileName"), "/srv/images/next.rom");
    EXPECT_EQ(view.Note, "");
    EXPECT_TRUE(behaviour.CloseRequested());
    EXPECT_NE(ReadFileBytes(settings).find("FN=/srv/images/next.rom\r\n"), std::string::npos);
}

// A second start with no copy to take its file is told so; without a file it ends quietly.
TEST_F(MainFormBehaviourTest, ASecondStartWhoseFileIsNotTakenSaysSo)
{
    // Takes the place of the first copy by using the same name and lock folder as Options. It has
    // to exist before the behaviours below, which find themselves second because of it.
    TJustOne running("armloader", (folder / "locks").string());
    MainFormOptions options = Options();
    MainFormBehaviour quiet(view, options);
    ASSERT_TRUE(quiet.SecondInstance());
    EXPECT_EQ(quiet.HandOvers(), nullptr);
    // With no file to pass on there is nothing to fail, so the result is 0 and no message appears.
    EXPECT_EQ(quiet.HandOverToRunningCopy(), 0);
    EXPECT_TRUE(messages.Messages.empty());

    options.ImageFile = "/srv/images/big.rom";
    // Nothing in this test takes the file, so the attempt is given up under this limit of 50 ms,
    // with result 1 and a message that names the file.
    options.HandOverLimit = std::chrono::milliseconds(50);
    MainFormBehaviour second(view, options);
    EXPECT_EQ(second.HandOverToRunningCopy(), 1);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Запущенная программа не приняла файл /srv/images/big.rom."});
}

} // namespace
