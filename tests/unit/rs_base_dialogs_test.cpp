/*
 * Runs the port and baud-rate commands of the serial link against a scripted line and scripted
 * dialogs. A test sets the ports that exist and the answer the dialog will give, calls the
 * command, then looks at the link, the recorded line events, the messages and SaveFlags[0]. That
 * flag starts at 1 and drops to 0 when the user confirms. The password gate, the flag and the port
 * paths are shared beyond one test, so the fixture sets them before each test and resets them
 * afterwards.
 */
#include "common/save_flags.h"
#include "link/access_gate.h"
#include "platform/ini_file.h"
#include "platform/menu_item.h"
#include "platform/port_names.h"
#include "tests/support/scripted_link.h"
#include "tests/support/scripted_port_dialogs.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <cmath>

using ::testing::ElementsAre;

namespace {

const char* const NoFreePort = "Нет свободного COM-порта!";
const char* const RateRefused = "RS232. Не могу установить нужную скорость обмена.";

// The port commands with the gate passed, as the main window leaves it.
class PortCommandsTest : public ScriptedLinkTest {
protected:
    PortCommandsTest()
    {
        AccessGranted = true;
        SaveFlags[0] = 1;
        ResetPortPaths(false);
    }
    ~PortCommandsTest() override
    {
        AccessGranted = false;
        SaveFlags[0] = 1;
        ResetPortPaths(true);
    }

    // The link with the given ports, holding `port` open as a command finds it.
    void HoldPort(std::set<int> ports, int port)
    {
        MakeLink(std::move(ports));
        link->OpenPort(port);
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(link->PortOpen);
        // Opening was preparation: from here on the lists hold only what the command under test
        // does.
        line.Events.clear();
        line.Probes.clear();
    }

    ScriptedPortDialogs dialogs;
};

std::vector<std::string> Texts(const std::vector<PortDialogs::PortEntry>& entries)
{
    std::vector<std::string> texts;
    for (const auto& e : entries)
        texts.push_back(e.Text);
    return texts;
}

TEST_F(PortCommandsTest, ListsTheAvailablePortsWithTheCurrentOneSelected)
{
    SetPortPath(3, "/nonexistent/line-b");
    HoldPort({1, 3, 4}, 3); // our own port is released before the scan, so it is listed
    link->ChoosePort(dialogs);

    EXPECT_EQ(dialogs.PortDialogsShown, 1);
    EXPECT_THAT(Texts(dialogs.Entries), ElementsAre("COM1", "COM3", "COM4"));
    // An index into the listed entries, not a port number: COM3 is the second of three.
    EXPECT_EQ(dialogs.SelectedIndex, 1);
    EXPECT_EQ(dialogs.Entries[1].DevicePath, "/nonexistent/line-b");
    EXPECT_EQ(dialogs.Entries[0].DevicePath, "");
}

TEST_F(PortCommandsTest, OutcomeOfTheDialog)
{
    struct Case {
        const char* Name;
        std::set<int> PortsAtStart;
        int Held;
        std::set<int> PortsAtChoice;
        std::optional<std::string> Answer;
        int32_t Port;      // PortNumber and the port opened afterwards
        uint8_t SaveFlag0; // 0 once the user confirmed with OK
    };
    // In the third row COM5 is held and then gone: cancelling moves the link to COM2 but leaves
    // the flag at 1, as the user chose nothing. OK with an empty selection ends on the same port,
    // yet counts as a confirmation and clears the flag.
    const Case cases[] = {
        {"pick COM12", {1, 12}, 1, {1, 12}, "COM12", 12, 0},
        {"cancel keeps the port", {1, 3, 4}, 3, {1, 3, 4}, std::nullopt, 3, 1},
        {"cancel after the port vanished", {2, 5, 7}, 5, {2, 7}, std::nullopt, 2, 1},
        {"OK with no entry selected", {2, 5, 7}, 5, {2, 7}, "", 2, 0},
    };
    for (const Case& c : cases) {
        SaveFlags[0] = 1;
        HoldPort(c.PortsAtStart, c.Held);
        // Changed only after the port was opened, so that a held port can vanish before the
        // command scans.
        line.Available = c.PortsAtChoice;
        dialogs.PortAnswer = c.Answer;
        link->ChoosePort(dialogs);

        EXPECT_EQ(link->PortNumber, c.Port) << c.Name;
        EXPECT_TRUE(link->PortOpen) << c.Name;
        EXPECT_EQ(link->PortHandle, 100 + c.Port) << c.Name; // the scripted line's handle of that port
        EXPECT_EQ(SaveFlags[0], c.SaveFlag0) << c.Name;
        EXPECT_TRUE(messages.Messages.empty()) << c.Name;
    }
}

// The settings keep a port that was absent at start, unless the user chose one in its place.
TEST_F(PortCommandsTest, OnlyTheUsersChoiceReplacesAStoredPortThatWasAbsent)
{
    const TempFolder folder;
    const auto path = folder / "link.ini";
    const struct {
        std::optional<std::string> Answer;
        const char* Saved;
    } cases[] = {{std::nullopt, "Port=9"}, {"COM4", "Port=4"}, {"COM6", "Port=6"}};
    for (const auto& c : cases) {
        // Written afresh because saving in the previous round may have changed it.
        WriteFileBytes(path, "[RS232]\r\nPort=9\r\n");
        TIniFile ini(path.string());
        MakeLink({4, 6}).LoadSettings(ini);
        EXPECT_EQ(link->PortNumber, 4);  // the stand-in while COM9 is away
        dialogs.PortAnswer = c.Answer;
        link->ChoosePort(dialogs);
        link->SaveSettings(ini);
        EXPECT_EQ(ReadFileBytes(path), std::string("[RS232]\r\n") + c.Saved + "\r\n");
    }
}

TEST_F(PortCommandsTest, NoFreePortShowsNoDialog)
{
    HoldPort({2}, 2);
    line.Available.clear();
    // Our port is released for the scan, so it ends up closed when nothing is found, while its
    // number stays 2.
    link->ChoosePort(dialogs);

    EXPECT_THAT(messages.Texts(), ElementsAre(NoFreePort));
    EXPECT_EQ(dialogs.PortDialogsShown, 0);
    EXPECT_FALSE(link->PortOpen);
    EXPECT_EQ(link->PortNumber, 2);
    EXPECT_EQ(SaveFlags[0], 1);
}

// The link's own menu command has no caller to ask: it runs only the dialogs given with the menu.
TEST_F(PortCommandsTest, TheMenuCommandRunsTheDialogsGivenWithTheMenu)
{
    line.Available = {1, 2};
    TMenuItem menu(nullptr);
    TZr_RS withMenu(&menu, nullptr);
    ASSERT_EQ(withMenu.MenuItem->Items().size(), 1u);
    TMenuItem* const command = withMenu.MenuItem->Items()[0];
    EXPECT_EQ(command->Caption, "Номер СОМ-порта");

    // No dialogs are attached yet, so the click must neither show anything nor touch the port.
    command->Click();
    EXPECT_EQ(dialogs.PortDialogsShown, 0);
    EXPECT_TRUE(line.Events.empty());

    withMenu.MenuDialogs = &dialogs;
    dialogs.PortAnswer = "COM2";
    command->Click();
    EXPECT_EQ(dialogs.PortDialogsShown, 1);
    EXPECT_EQ(withMenu.PortNumber, 2);
    EXPECT_TRUE(withMenu.PortOpen);
}

TEST_F(PortCommandsTest, ARefusedPasswordLeavesThePortAlone)
{
    AccessGranted = false;
    // Opening works with the gate shut; it is the two commands that ask for the password.
    HoldPort({1, 2}, 2);
    link->ChoosePort(dialogs);
    link->ChooseBaudRate(dialogs);

    EXPECT_EQ(dialogs.Prompts.size(), 2u);
    EXPECT_EQ(dialogs.PortDialogsShown, 0);
    EXPECT_TRUE(dialogs.RatesOffered.empty());
    EXPECT_TRUE(line.Events.empty());
    // A scan would have closed the port, so the refusal has to come before it.
    EXPECT_TRUE(line.Probes.empty());
    EXPECT_TRUE(link->PortOpen);
    EXPECT_THAT(messages.Texts(), ElementsAre("Неверный пароль!", "Неверный пароль!"));
}

TEST_F(PortCommandsTest, BaudRateDialog)
{
    struct Case {
        const char* Name;
        bool Open;
        // Comes from the dialog as a double and must be brought into range before it becomes an
        // integer: in C++ converting NaN, -3 or 5e12 to uint32_t is undefined. NaN ends at the
        // lower limit. A rate the port refuses still clears the flag, because the user did press
        // OK.
        std::optional<double> Answer;
        uint32_t Rate; // BaudRate afterwards
        bool Refused;
        uint8_t SaveFlag0;
    };
    // The port takes every rate but 250000; the dialog opens on 19200.
    const Case cases[] = {
        {"closed port stores any rate", false, 57600, 57600, false, 0},
        {"open port takes a rate", true, 38400.4, 38400, false, 0},
        {"open port refuses a rate", true, 250000, 19200, true, 0},
        {"cancelled", true, std::nullopt, 19200, false, 1},
        {"above the spin edit", false, 5e12, MaxBaudRate, false, 0},
        {"below the spin edit", false, -3, MinBaudRate, false, 0},
        {"no number", false, std::nan(""), MinBaudRate, false, 0},
    };
    line.RatePolicy = [](uint32_t asked, uint32_t current) { return asked == 250000 ? current : asked; };
    for (const Case& c : cases) {
        SaveFlags[0] = 1;
        messages.Messages.clear();
        dialogs.RatesOffered.clear();
        HoldPort({1}, 1);
        // Set while the port is open, so that open and closed rows begin at the same rate.
        link->SetBaudRate(19200);
        if (!c.Open)
            link->SetActive(false);
        dialogs.RateAnswer = c.Answer;
        link->ChooseBaudRate(dialogs);

        EXPECT_THAT(dialogs.RatesOffered, ElementsAre(19200u)) << c.Name;
        EXPECT_EQ(link->BaudRate, c.Rate) << c.Name;
        // With the port closed the new rate is only stored, so there is nothing to compare on the
        // line.
        if (c.Open) {
            EXPECT_EQ(line.Line.BaudRate, c.Rate) << c.Name;
        }
        EXPECT_EQ(link->PortOpen, c.Open) << c.Name;
        EXPECT_EQ(messages.Texts(),
                  c.Refused ? std::vector<std::string>{RateRefused} : std::vector<std::string>{})
            << c.Name;
        EXPECT_EQ(SaveFlags[0], c.SaveFlag0) << c.Name;
    }
}

} // namespace
