#include "app/qt/main_form.h"
#include "common/clock.h"
#include "common/language.h"
#include "common/text.h"
#include "common/messages.h"
#include "link/access_gate.h"
#include "link/downloads/variant_downloads.h"
#include "link/rs_link.h"
#include "platform/component.h"
#include "platform/port_names.h"
#include "tests/gui/modal_action.h"
#include "tests/support/scripted_port_dialogs.h"
#include "tests/support/scripted_progress.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/temp_folder.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <locale>
#include <memory>
#include <sstream>

namespace {

// Every test runs on scripted ports COM3 and COM5, with its own settings file and lock folder.
class MainFormTest : public ::testing::Test {
protected:
    // The order of these members matters: settings is built from folder, and useClock and line
    // take clock, so each stands after what it uses and is destroyed before it.
    TempFolder folder;
    const std::filesystem::path settings = folder / "armloader.ini";
    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedSerial line{clock};
    RecordingMessageBackend messages;
    ScopedMessageBackend useMessages{messages};
    // Copied before the test can change the global, so that EndRun can put it back.
    const std::string savedPassword = AccessPassword;
    ScriptedPortDialogs dialogs;

    void SetUp() override
    {
        ResetPortPaths(false);
        // With no port in the settings, the form is expected to settle on the first of these, 3.
        line.Available = {3, 5};
        std::filesystem::create_directory(folder / "locks");
    }

    // A test's form is a local of the test body, so it is already gone when this runs.
    void TearDown() override
    {
        EndRun();
        ResetPortPaths(true);
    }

    // What the end of the program and a fresh start would clear, for tests that start twice.
    void EndRun()
    {
        Application().DestroyComponents();
        // The link pointer and the access flag are global: left as they were, they could let the
        // next start pass checks it did not earn.
        LinkDevice = nullptr;
        AccessGranted = false;
        AccessPassword = savedPassword;
        ResetPortPaths(false);
    }

    MainFormOptions Options()
    {
        MainFormOptions options{settings.string(), "armloader", (folder / "locks").string()};
        // The form gets a pointer to an object that the fixture owns, so no form may outlive the
        // fixture.
        options.Dialogs = &dialogs;
        return options;
    }

    std::unique_ptr<TMainForm> Shown()
    {
        auto form = std::make_unique<TMainForm>(Options());
        form->show();
        return form;
    }

    static QPoint Centred(const TMainForm& form)
    {
        // The whole frame is centred, title bar and borders included. The halves are integers: a
        // frame 411 wide on a screen 1920 wide starts at 754.
        const QRect screen = form.screen()->geometry();
        const QRect frame = form.frameGeometry();
        return {(screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2};
    }
};

// The widgets that Tab visits, in order, from the first one.
std::vector<QWidget*> TabOrder(QWidget* first)
{
    std::vector<QWidget*> order;
    // The focus chain is a ring that also holds widgets Tab skips, so the walk stops on coming
    // back to first and keeps those with Tab focus. The test for an empty order lets the first
    // step through, where w is first itself.
    for (QWidget* w = first; w && (order.empty() || w != first); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            order.push_back(w);
    return order;
}

TEST_F(MainFormTest, LayoutAndTexts)
{
    TMainForm form(Options());
    EXPECT_EQ(form.windowTitle(), "BootLoader for ARM  (Лорпа)");
    EXPECT_EQ(form.minimumSize(), QSize(411, 232));
    EXPECT_EQ(form.maximumSize(), QSize(411, 232));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    EXPECT_EQ(form.font().pixelSize(), 11);

    struct Control {
        QWidget* Widget;
        QRect Geometry;
        QString Text;
    };
    const Control controls[] = {
        {form.bRS232, {8, 8, 393, 25}, "Выбрать СОМ-порт"},
        {form.lPort, {16, 37, 369, 14}, ""},
        {form.bOpen, {8, 56, 393, 25}, "Открыть файл прошивки"},
        {form.lFN, {16, 85, 369, 14}, "lFN"},
        {form.lNote, {16, 102, 369, 28}, ""},
        {form.bLoadProg, {8, 134, 393, 25}, "Загрузить"},
    };
    for (const Control& c : controls) {
        EXPECT_EQ(c.Widget->geometry(), c.Geometry) << c.Text.toStdString();
        EXPECT_TRUE(c.Widget->font().bold()) << c.Text.toStdString();
        const QString text = c.Widget->property("text").toString();
        EXPECT_EQ(text, c.Text);
        // The font must carry the design's texts inside their controls.
        EXPECT_LE(QFontMetrics(c.Widget->font()).horizontalAdvance(text), c.Geometry.width() - 8)
            << text.toStdString();
    }
    EXPECT_FALSE(form.lFN->wordWrap());
    EXPECT_TRUE(form.lNote->wordWrap());
    EXPECT_EQ(form.Image1->geometry(), QRect(96, 176, 240, 40));
    EXPECT_FALSE(form.Image1->pixmap().isNull());
    EXPECT_EQ(TabOrder(form.bRS232), (std::vector<QWidget*>{form.bRS232, form.bOpen, form.bLoadProg}));

    EXPECT_EQ(form.OpenDialog1->nameFilters(), QStringList{"Файлы прошивок (*.rom)"});
    EXPECT_EQ(form.OpenDialog1->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(form.OpenDialog1->testOption(QFileDialog::ReadOnly));
}

TEST_F(MainFormTest, FirstStartWithoutSettingsFile)
{
    auto form = Shown();
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(messages.Messages.empty()) << messages.Texts().front();
    // Start-up creates the file with just a space and a line end; the sections follow at close.
    EXPECT_EQ(ReadFileBytes(settings), " \r\n");
    ASSERT_NE(LinkDevice, nullptr);
    EXPECT_EQ(LinkDevice->PortNumber, 3);
    EXPECT_FALSE(LinkDevice->PortOpen);
    EXPECT_EQ(line.Count("open 3"), 1); // opened by the settings, closed again
    EXPECT_EQ(LinkDevice->BaudRate, 19200u);
    EXPECT_EQ(LinkDevice->PortType, 2);
    EXPECT_EQ(LinkDevice->ReplyTimeout, 100);
    EXPECT_TRUE(AccessGranted);
    EXPECT_EQ(form->lFN->text(), "");
    EXPECT_EQ(form->windowState(), Qt::WindowNoState);
    EXPECT_EQ(form->frameGeometry().topLeft(), Centred(*form));

    // Written at close, in the order the sections were first written.
    EXPECT_TRUE(form->close());
    // Position and size depend on the screen and the platform's frame, so the expected text is
    // built from the frame instead of fixed numbers.
    const QRect frame = form->frameGeometry();
    EXPECT_EQ(ReadFileBytes(settings),
              " \r\n[RS232]\r\nPort=3\r\n[Common]\r\nFN=\r\n[MainWindow]\r\nState=0\r\nLeft=" +
                  std::to_string(frame.left()) + "\r\nTop=" + std::to_string(frame.top()) + "\r\nWidth=" +
                  std::to_string(frame.width()) + "\r\nHeight=" + std::to_string(frame.height()) + "\r\n");
}

TEST_F(MainFormTest, StoredSettingsAreRestoredAndTheWindowStillOpensCentred)
{
    struct Case {
        const char* Placement;
        Qt::WindowStates State;
    };
    // The two places differ widely, yet both starts must end up centred: of the stored placement
    // only State is expected to count.
    const Case cases[] = {
        {"State=0\r\nLeft=5000\r\nTop=5000\r\n", Qt::WindowNoState},
        {"State=1\r\nLeft=20\r\nTop=30\r\n", Qt::WindowMinimized},
    };
    // The file holds the hash, and the start must take it over unchanged, so the same string is
    // expected in AccessPassword.
    const std::string hash = HashPassword("Service7");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Placement);
        WriteFileBytes(settings, " \r\n[RS232]\r\nPort=5\r\n[Common]\r\nFN=/srv/images/board v2.rom\r\n"
                                 "[Ports]\r\nCOM5=/tmp/line-of-the-test\r\n[Access]\r\nPassword=" +
                                     hash + "\r\n[MainWindow]\r\n" + c.Placement);
        auto form = Shown();
        EXPECT_TRUE(messages.Messages.empty());
        EXPECT_EQ(PortDevicePath(5), "/tmp/line-of-the-test");
        EXPECT_EQ(LinkDevice->PortNumber, 5);
        EXPECT_EQ(form->FirmwareFileName(), "/srv/images/board v2.rom");
        EXPECT_EQ(form->lFN->toolTip(), "/srv/images/board v2.rom");
        EXPECT_EQ(AccessPassword, hash);
        // The mask leaves only the minimized bit, so other state flags do not disturb the
        // comparison; WindowNoState is 0 and fits the first case.
        EXPECT_EQ(form->windowState() & Qt::WindowMinimized, c.State);
        EXPECT_EQ(form->frameGeometry().topLeft(), Centred(*form));
        // The form goes first and the globals after it, the same order as at the end of a test.
        form.reset();
        EndRun();
    }
}

TEST_F(MainFormTest, FailedStartUpLeavesTheWindowClosableAndTheSettingsAlone)
{
    // The settings file cannot be created: its folder does not exist.
    MainFormOptions options = Options();
    options.SettingsFile = (folder / "missing" / "armloader.ini").string();
    auto form = std::make_unique<TMainForm>(options);
    form->show();
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Kind, MessageKind::Error);
    // The two buttons that work with the port are off, while choosing a file stays possible.
    EXPECT_FALSE(form->bRS232->isEnabled());
    EXPECT_FALSE(form->bLoadProg->isEnabled());
    EXPECT_TRUE(form->bOpen->isEnabled());

    ScriptedProgress progress;
    // A disabled button ignores clicks, so the handlers are called directly to show that they
    // refuse on their own as well.
    form->Behaviour().bRS232Click();
    form->Behaviour().bLoadProgClick();
    EXPECT_EQ(dialogs.PortDialogsShown, 0);
    EXPECT_EQ(progress.Created, 0);
    EXPECT_TRUE(form->close());
    // Still just the start-up error: neither the refused commands nor the close added a message.
    EXPECT_EQ(messages.Messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(options.SettingsFile));
}

TEST_F(MainFormTest, PortAndFileCommandsReachTheSettingsFile)
{
    auto form = Shown();
    dialogs.PortAnswer = "COM5";
    form->bRS232->click();
    EXPECT_EQ(dialogs.PortDialogsShown, 1);
    EXPECT_EQ(LinkDevice->PortNumber, 5);
    EXPECT_FALSE(LinkDevice->PortOpen);

    const std::filesystem::path image = folder / "images" / "unit.rom";
    std::filesystem::create_directory(image.parent_path());
    WriteFileBytes(image, "rom");
    ModalAction cancel([](QWidget* dialog) { static_cast<QFileDialog*>(dialog)->reject(); });
    form->bOpen->click();
    EXPECT_TRUE(cancel.Ran());
    EXPECT_EQ(form->FirmwareFileName(), "");
    ModalAction choose([&image](QWidget* dialog) {
        auto* files = static_cast<QFileDialog*>(dialog);
        // The dialog leaves the name field alone while the user is typing in it.
        if (QWidget* typing = files->focusWidget())
            typing->clearFocus();
        files->selectFile(QString::fromStdString(image.string()));
        static_cast<QDialog*>(files)->accept(); // with the dialog's own test that the file exists
    });
    form->bOpen->click();
    EXPECT_TRUE(choose.Ran());
    EXPECT_EQ(form->FirmwareFileName(), image.string());
    EXPECT_EQ(form->lFN->text(), QString::fromStdString(image.string()));

    EXPECT_TRUE(form->close());
    const std::string written = ReadFileBytes(settings);
    EXPECT_NE(written.find("[RS232]\r\nPort=5\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("[Common]\r\nFN=" + image.string() + "\r\n"), std::string::npos) << written;
}

TEST_F(MainFormTest, EnterOnAFocusedButtonPressesIt)
{
    auto form = Shown();
    // Key_Return is the main Enter key and Key_Enter the one on the keypad; the test uses both.
    QTest::keyClick(form->bRS232, Qt::Key_Return);
    EXPECT_EQ(dialogs.PortDialogsShown, 1);
    ModalAction cancel([](QWidget* dialog) { static_cast<QFileDialog*>(dialog)->reject(); });
    QTest::keyClick(form->bOpen, Qt::Key_Enter);
    EXPECT_TRUE(cancel.Ran());
}

TEST_F(MainFormTest, CommandsAndClosingAreRefusedWhileADownloadRuns)
{
    auto form = Shown();
    const std::string before = ReadFileBytes(settings);
    ScriptedProgress progress;
    // Starts with the failing value: if the callback never reached the close, the check below
    // would fail instead of passing unseen.
    bool closedDuringRun = true;
    bool fileDialogShown = false;
    // Clicks that the run's message processing lets through, while it waits for the bootloader.
    progress.OnLabel = [&](const std::string& label) {
        // Other labels are passed over, so the clicks come at the point where the run waits.
        if (label != Text(PowerCycleLabel))
            return;
        // Should a file dialog open after all, this closes it, so the fault shows in Ran() and the
        // test does not hang.
        ModalAction files([](QWidget* dialog) { dialog->close(); });
        form->bLoadProg->click();
        form->bRS232->click();
        form->bOpen->click();
        fileDialogShown = files.Ran();
        closedDuringRun = form->close();
    };
    // Set before the click, which returns only once the run has ended; the cancel brings that
    // about.
    progress.CancelAtPoll = 1;
    form->bLoadProg->click();

    // One progress window in all: the click on bLoadProg from within the run started no second
    // one.
    EXPECT_EQ(progress.Created, 1);
    EXPECT_EQ(dialogs.PortDialogsShown, 0);
    EXPECT_FALSE(fileDialogShown);
    EXPECT_FALSE(closedDuringRun);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(messages.Messages.empty()) << messages.Texts().front();
    // The refused close must not have written the settings either.
    EXPECT_EQ(ReadFileBytes(settings), before);
    EXPECT_FALSE(LinkDevice->DownloadActive);

    // Once the run has ended, the window closes as usual.
    EXPECT_TRUE(form->close());
    EXPECT_NE(ReadFileBytes(settings), before);
}

TEST_F(MainFormTest, SecondInstanceEndsWithoutWritingSettings)
{
    const auto trace = folder / "trace.txt";
    const std::string stored =
        " \r\n[RS232]\r\nPort=5\r\nTrace=" + trace.string() + "\r\n[Common]\r\nFN=/srv/a.rom\r\n";
    for (const bool otherRunning : {true, false}) {
        SCOPED_TRACE(otherRunning ? "another instance holds the lock" : "alone");
        WriteFileBytes(settings, stored);
        std::filesystem::remove(trace);
        // Uses the same name and lock folder as Options, so the program's own guard finds the lock
        // taken. It is released at the end of this pass, which leaves the second pass alone.
        auto other =
            otherRunning ? std::make_unique<TJustOne>("armloader", (folder / "locks").string()) : nullptr;
        // Alone, the program runs until its window is closed.
        if (!otherRunning)
            QTimer::singleShot(0, [] {
                // RunMainForm makes its form itself, so the form has to be looked up among the
                // top-level widgets. The timer fires only when events are processed, and the
                // visibility test skips a form that is not on show.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* form = qobject_cast<TMainForm*>(w); form && form->isVisible())
                        form->close();
            });
        // The result is 0 in both passes: being refused by the guard does not count as an error.
        EXPECT_EQ(RunMainForm(Options()), 0);
        // Refused by the guard, the program starts no link: no port opened, no trace begun.
        EXPECT_EQ(LinkDevice != nullptr, !otherRunning);
        EXPECT_EQ(std::filesystem::exists(trace), !otherRunning);
        // A refused start leaves the file byte for byte as stored; a full run rewrites it at
        // close.
        EXPECT_EQ(ReadFileBytes(settings) == stored, otherRunning);
        EXPECT_TRUE(messages.Messages.empty());
        EndRun();
    }
}

TEST_F(MainFormTest, NumbersUseAFullStopWhateverTheLocale)
{
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale takes ownership of the facet, so nothing here deletes it.
    const std::locale savedLocale = std::locale::global(std::locale(std::locale::classic(), new Comma));
    const QLocale savedQtLocale;
    // The C++ and the Qt defaults both use a comma before the form starts, so a full stop
    // afterwards must come from the start of the form.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    auto form = Shown();
    // A stream takes the global locale when it is built, so it has to be made after the form.
    std::ostringstream text;
    text << 2.5;
    EXPECT_EQ(text.str(), "2.5");
    EXPECT_EQ(QLocale().toString(2.5), "2.5");
    bool ok = false;
    EXPECT_EQ(QLocale().toDouble(QStringLiteral("2.5"), &ok), 2.5);
    EXPECT_TRUE(ok);

    // Both locales are process-wide and would leak into later tests. The checks above are EXPECTs,
    // which do not leave the test, so this is reached even when one of them fails.
    std::locale::global(savedLocale);
    QLocale::setDefault(savedQtLocale);
}

// The image's and the port's paths shortened in the middle in either language: the file name
// whole, the line within its label, the whole path on hover.
TEST_F(MainFormTest, LongPathsKeepTheFileNameWholeInBothLanguages)
{
    const std::string image =
        "/home/technician/очень длинная папка с прошивками/изделие 2024 ревизия Б/выпуск 7/прошивка_платы_v2.rom";
    const std::string device = "/dev/serial/by-id/usb-Example_Cable_USB_to_RS485_Adapter_0123456789AB-if00-port0";
    for (const Language language : {Language::Russian, Language::English}) {
        SCOPED_TRACE(language == Language::Russian ? "ru" : "en");
        const Language saved = CurrentLanguage();
        UseLanguage(language);
        WriteFileBytes(settings, " \r\n[RS232]\r\nPort=3\r\n[Ports]\r\nCOM3=" + device + "\r\n[Common]\r\nFN=" + image + "\r\n");
        auto form = Shown();
        const struct {
            QLabel* Label;
            QString Whole;
            QString End;
        } lines[] = {
            {form->lFN, QString::fromStdString(image), QStringLiteral("/прошивка_платы_v2.rom")},
            // A name wider than the line: cut in its own middle, its end still there.
            {form->lPort, QString::fromStdString(Text("app.main.port", {{"port", "COM3 (" + device + ")"}})),
             QStringLiteral("-if00-port0)")},
        };
        for (const auto& line : lines) {
            const QString shown = line.Label->text();
            EXPECT_TRUE(shown.endsWith(line.End)) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_LE(line.Label->fontMetrics().horizontalAdvance(shown), line.Label->width()) << shown.toStdString();
            EXPECT_EQ(line.Label->toolTip(), line.Whole);
        }
        form.reset();
        EndRun();
        UseLanguage(saved);
    }
}

} // namespace
