#include "common/messages.h"
#include "app/qt/dialogs/baud_rate_dialog.h"
#include "app/qt/dialogs/clamping_spin_box.h"
#include "app/qt/dialogs/password_dialog.h"
#include "app/qt/dialogs/port_number_dialog.h"
#include "app/qt/dialogs/port_type_dialog.h"
#include "app/qt/dialogs/qt_port_dialogs.h"
#include "tests/gui/modal_action.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Widget is borrowed from the dialog under test and must not be used after it. Geometry is in the
// coordinates of the parent widget, as QWidget::geometry() returns it.
struct Placed {
    QWidget* Widget;
    QRect Geometry;
    QString Text; // "" for controls without a caption of their own
};

// A line edit, combo box or spin box matches neither cast and gives a null QString, which compares
// equal to the "" in Placed::Text.
QString CaptionOf(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->text();
    return {};
}

// Title, fixed client size, a close box only, the design font, and every control where it belongs.
void ExpectLayout(QDialog& dialog, const QString& title, QSize size, const std::vector<Placed>& controls)
{
    EXPECT_EQ(dialog.windowTitle(), title);
    // Equal minimum and maximum sizes are what fixes the window's size, so both are compared with
    // the same value.
    EXPECT_EQ(dialog.minimumSize(), size) << title.toStdString();
    EXPECT_EQ(dialog.maximumSize(), size) << title.toStdString();
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // The three hints are tested together: a single one of them being set is enough to fail.
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(dialog.font().pixelSize(), 11);
    EXPECT_TRUE(QFontMetrics(dialog.font()).inFont(QChar(0x0416))); // a Cyrillic letter
    for (const Placed& c : controls) {
        EXPECT_EQ(c.Widget->geometry(), c.Geometry) << c.Text.toStdString();
        EXPECT_EQ(CaptionOf(c.Widget), c.Text);
        // Fixed-size labels: the text must fit, or its end is cut off.
        if (auto* label = qobject_cast<QLabel*>(c.Widget)) {
            // With the wrap flag a long text grows downwards and the height check catches it;
            // without the flag it grows sideways and the width check does.
            const int wrap = label->wordWrap() ? Qt::TextWordWrap : 0;
            const QRect needed = label->fontMetrics().boundingRect(QRect(QPoint(), c.Geometry.size()),
                                                                   wrap | label->alignment(), c.Text);
            EXPECT_LE(needed.width(), c.Geometry.width()) << c.Text.toStdString();
            EXPECT_LE(needed.height(), c.Geometry.height()) << c.Text.toStdString();
        }
    }
}

// Types any text, Cyrillic included, as key presses that carry it.
void Type(QWidget* widget, const QString& text)
{
    // The key code says nothing here, only the event's text does. QTest::keyClicks() goes through
    // Latin-1 characters, which cannot hold Cyrillic letters.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

TEST(PortDialogsTest, PasswordDialogLayout)
{
    TPasswDlg d;
    ExpectLayout(d, "Контроль доступа", QSize(233, 139),
                 {{d.Label1, QRect(8, 9, 217, 39),
                   "Указанные изменения могут быть произведены только после верного ввода пароля:"},
                  {d.OKBtn, QRect(18, 99, 77, 27), "OK"},
                  {d.CancelBtn, QRect(130, 99, 77, 27), "Cancel"},
                  {d.MaskEdit1, QRect(53, 64, 128, 21), ""}});
    EXPECT_TRUE(d.Label1->wordWrap());
    // The default button is the one that Enter presses while the focus is in the line edit.
    EXPECT_TRUE(d.OKBtn->isDefault());
    EXPECT_FALSE(d.OKBtn->icon().isNull());
    EXPECT_FALSE(d.CancelBtn->icon().isNull());
    // The dialog is not shown, so this reads which child will get the focus once the window is
    // active, not where the keyboard focus is now.
    EXPECT_EQ(d.focusWidget(), d.MaskEdit1);
}

TEST(PortDialogsTest, PasswordTakesTenLettersOrDigitsShownAsDollars)
{
    // Rejected characters are dropped one by one without stopping the input: "ab-c 1!" loses the
    // hyphen, the space and the exclamation mark and leaves "abc1". Of the twelve letters in the
    // third case the first ten stay. Cyrillic letters count as letters.
    const std::pair<QString, QString> cases[] = {
        {"ZUQ", "ZUQ"},
        {"ab-c 1!", "abc1"},
        {"abcdefghijkl", "abcdefghij"},
        {"Пароль7", "Пароль7"},
    };
    for (const auto& [typed, kept] : cases) {
        TPasswDlg d;
        Type(d.MaskEdit1, typed);
        EXPECT_EQ(d.MaskEdit1->text(), kept) << typed.toStdString();
        // text() is what the field holds and displayText() what it draws, one dollar sign for each
        // kept character, so "abc1" is drawn as four of them.
        EXPECT_EQ(d.MaskEdit1->displayText(), QString(kept.size(), '$')) << typed.toStdString();
        // toStdString() gives UTF-8, so TypedText() must do so too: the seven characters of
        // "Пароль7" make 13 bytes.
        EXPECT_EQ(d.TypedText(), kept.toStdString());
    }
}

TEST(PortDialogsTest, PasswordDialogAnswers)
{
    struct Case {
        const char* Name;
        std::function<void(TPasswDlg&)> Close;
        std::optional<std::string> Result;
    };
    const Case cases[] = {
        {"Enter is OK", [](TPasswDlg& d) { QTest::keyClick(d.MaskEdit1, Qt::Key_Return); }, "ZUQ"},
        {"OK button", [](TPasswDlg& d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); }, "ZUQ"},
        {"Esc is Cancel", [](TPasswDlg& d) { QTest::keyClick(d.MaskEdit1, Qt::Key_Escape); }, std::nullopt},
        {"close box is Cancel", [](TPasswDlg& d) { d.close(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        QString prompt;
        // Created before AskPassword(), which blocks until the dialog is closed, and anew for each
        // case, because a ModalAction stops its timer after the first window.
        ModalAction act([&](QWidget* w) {
            // The cast to a reference throws std::bad_cast if the active modal window is of
            // another type, so the case cannot go on with the wrong window.
            auto& d = dynamic_cast<TPasswDlg&>(*w);
            prompt = d.Label1->text();
            QTest::keyClicks(d.MaskEdit1, "ZUQ");
            c.Close(d);
        });
        // "ZUQ" is typed in the cancelled cases as well, and the result must still be
        // std::nullopt, neither the typed text nor an empty string.
        EXPECT_EQ(QtPortDialogs().AskPassword("Введите пароль"), c.Result) << c.Name;
        EXPECT_TRUE(act.Ran()) << c.Name;
        EXPECT_EQ(prompt, "Введите пароль") << c.Name;
    }
}

TEST(PortDialogsTest, PortNumberDialogLayout)
{
    TZr_RS232_SetNumDlg d;
    ExpectLayout(d, "Выбор номера порта", QSize(337, 123),
                 {{d.OKBtn, QRect(152, 86, 80, 27), "OK"},
                  {d.CancelBtn, QRect(244, 86, 80, 27), "Cancel"},
                  {d.PCB, QRect(224, 8, 105, 21), ""},
                  {d.Label1, QRect(8, 8, 201, 26), "Выберите последовательный порт"},
                  {d.PathLabel, QRect(8, 36, 201, 13), ""},
                  {d.DescriptionLabel, QRect(8, 52, 321, 28), ""}});
    EXPECT_FALSE(d.PCB->isEditable());
    EXPECT_EQ(d.focusWidget(), d.PCB);
    // A USB adapter's description, as long as they come, fits the label's two lines.
    d.SetEntries({{"COM1", "/dev/ttyUSB0",
                   "USB: Example Devices Industrial RS-485 Cable, 1234:abcd, s/n EX00423317, драйвер example_sio"}},
                 0);
    const QRect needed = d.DescriptionLabel->fontMetrics().boundingRect(
        QRect(QPoint(), d.DescriptionLabel->size()), Qt::TextWordWrap, d.DescriptionLabel->text());
    EXPECT_LE(needed.height(), d.DescriptionLabel->height());
}

TEST(PortDialogsTest, PortNumberDialogShowsEntriesTheirDevicePathsAndDescriptions)
{
    // COM2 is left out so that an index cannot be mistaken for a port number: index 1 is COM3 and
    // index 2 is COM4. The last entry has neither a path nor a description.
    const std::vector<PortDialogs::PortEntry> entries = {{"COM1", "/nonexistent/a", "псевдотерминал"},
                                                         {"COM3", "/nonexistent/b", "USB: Example Cable, 1234:5678"},
                                                         {"COM4", "", ""}};
    struct Case {
        const char* Name;
        // An index into entries; -1 opens the dialog with nothing selected. OK then returns an
        // empty string, which differs from the std::nullopt of a cancelled dialog.
        int Selected;
        std::function<void(TZr_RS232_SetNumDlg&)> Act;
        std::optional<std::string> Result;
    };
    const Case cases[] = {
        {"OK keeps the selection", 1, [](TZr_RS232_SetNumDlg& d) { QTest::keyClick(d.PCB, Qt::Key_Return); },
         "COM3"},
        {"another entry picked", 1,
         [](TZr_RS232_SetNumDlg& d) {
             d.PCB->setCurrentIndex(2);
             QTest::mouseClick(d.OKBtn, Qt::LeftButton);
         },
         "COM4"},
        {"OK with nothing selected", -1, [](TZr_RS232_SetNumDlg& d) { d.OKBtn->click(); }, ""},
        {"cancelled", 1, [](TZr_RS232_SetNumDlg& d) { QTest::keyClick(d.PCB, Qt::Key_Escape); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        QStringList items;
        QString path;
        QString description;
        QString tip;
        ModalAction act([&](QWidget* w) {
            auto& d = dynamic_cast<TZr_RS232_SetNumDlg&>(*w);
            for (int i = 0; i < d.PCB->count(); ++i)
                items << d.PCB->itemText(i);
            // Read before c.Act() runs, so the labels still belong to the entry selected at
            // opening. The case that goes on to pick COM4 therefore expects the path and
            // description of COM3.
            path = d.PathLabel->text();
            description = d.DescriptionLabel->text();
            // The tooltip belongs to the list item, so the first entry's path must be there
            // whichever entry is selected.
            tip = d.PCB->itemData(0, Qt::ToolTipRole).toString();
            c.Act(d);
        });
        EXPECT_EQ(QtPortDialogs().ChoosePortEntry(entries, c.Selected), c.Result) << c.Name;
        EXPECT_TRUE(act.Ran()) << c.Name;
        EXPECT_EQ(items, QStringList({"COM1", "COM3", "COM4"})) << c.Name;
        EXPECT_EQ(path, c.Selected == 1 ? "/nonexistent/b" : "") << c.Name;
        EXPECT_EQ(description, c.Selected == 1 ? "USB: Example Cable, 1234:5678" : "") << c.Name;
        EXPECT_EQ(tip, "/nonexistent/a") << c.Name;
    }
}

TEST(PortDialogsTest, BaudRateDialogLayoutAndLimits)
{
    TZr_RS232_SetBRDlg d;
    // С, О and М of СОМ are Cyrillic.
    ExpectLayout(d, QString::fromUtf8("Выбор скорости обмена \u0421\u041e\u041c-порта"), QSize(301, 89),
                 {{d.OKBtn, QRect(8, 48, 80, 27), "OK"},
                  {d.CancelBtn, QRect(108, 48, 80, 27), "Cancel"},
                  {d.HelpBtn, QRect(208, 48, 80, 27), "&Help"},
                  {d.Label2, QRect(8, 16, 153, 13), "Скорость обмена, бод"},
                  {d.BSE, QRect(192, 12, 97, 21), ""}});
    EXPECT_EQ(d.BSE->minimum(), 110);
    EXPECT_EQ(d.BSE->maximum(), 921600);
    EXPECT_EQ(d.BSE->singleStep(), 10);
    EXPECT_TRUE(d.BSE->alignment() & Qt::AlignRight);
    // The focus starts on OK and not in the spin box, so Enter accepts the rate as shown.
    EXPECT_EQ(d.focusWidget(), d.OKBtn);

    // The last rate does not fit a 32-bit int. Converted before it is limited, 4000000000 would
    // become -294967296 and show as 110 instead of 921600.
    const std::pair<uint32_t, int> shown[] = {{19200, 19200}, {0, 110}, {4000000000u, 921600}};
    for (const auto& [rate, value] : shown) {
        d.SetRate(rate);
        EXPECT_EQ(d.BSE->value(), value) << rate;
    }
    d.SetRate(9600);
    // One key press adds one singleStep() of 10, so 9600 becomes 9610.
    QTest::keyClick(d.BSE, Qt::Key_Up);
    EXPECT_EQ(d.BSE->value(), 9610);

    // Declared before the scope object that uses it, so the recorder is destroyed after that
    // object.
    RecordingMessageBackend messages;
    ScopedMessageBackend useMessages(messages);
    QTest::mouseClick(d.HelpBtn, Qt::LeftButton);
    // An ASSERT, because the next line reads element 0, which does not exist if Help sent no
    // message.
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_NE(messages.Messages[0].Text.find("10305"), std::string::npos);
}

TEST(PortDialogsTest, BaudRateDialogAnswers)
{
    struct Case {
        const char* Name;
        std::function<void(TZr_RS232_SetBRDlg&)> Act;
        std::optional<double> Result;
    };
    const auto typeAndEnter = [](const char* text) {
        return [text](TZr_RS232_SetBRDlg& d) {
            // With the old rate selected, the typed digits replace 19200 instead of being inserted
            // into it.
            d.BSE->selectAll();
            QTest::keyClicks(d.BSE, text);
            QTest::keyClick(d.BSE, Qt::Key_Return);
        };
    };
    // A typed rate outside the limits must end at the nearest one. By default QSpinBox refuses a
    // digit that takes the value over the maximum, so 1000000 would stop at 100000, and it goes
    // back to the previous value when 50 is entered.
    const Case cases[] = {
        {"OK keeps the rate", [](TZr_RS232_SetBRDlg& d) { QTest::keyClick(d.OKBtn, Qt::Key_Return); }, 19200},
        {"typed rate", typeAndEnter("57600"), 57600},
        {"above the limit", typeAndEnter("1000000"), 921600},
        {"below the limit", typeAndEnter("50"), 110},
        {"cancelled", [](TZr_RS232_SetBRDlg& d) { QTest::keyClick(d.OKBtn, Qt::Key_Escape); }, std::nullopt},
    };
    for (const Case& c : cases) {
        int opened = 0;
        ModalAction act([&](QWidget* w) {
            auto& d = dynamic_cast<TZr_RS232_SetBRDlg&>(*w);
            // Noted before c.Act() can change it, to show that the dialog opens with the rate
            // passed to ChooseBaudRate().
            opened = d.BSE->value();
            c.Act(d);
        });
        EXPECT_EQ(QtPortDialogs().ChooseBaudRate(19200), c.Result) << c.Name;
        EXPECT_TRUE(act.Ran()) << c.Name;
        EXPECT_EQ(opened, 19200) << c.Name;
    }
}

TEST(PortDialogsTest, PortTypeDialogLayout)
{
    TZr_RS232_SetTypeDlg d;
    ExpectLayout(d, "Выбор типа порта", QSize(415, 111),
                 {{d.Label1, QRect(8, 8, 217, 13), "Выберите тип последовательного порта"},
                  {d.Label2, QRect(8, 40, 129, 13), "Физический протокол:"},
                  {d.cbType, QRect(145, 36, 256, 21), ""},
                  {d.OKBtn, QRect(136, 72, 80, 27), "OK"},
                  {d.CancelBtn, QRect(228, 72, 80, 27), "Cancel"},
                  {d.HelpBtn, QRect(320, 72, 80, 27), "&Help"}});
    QStringList items;
    for (int i = 0; i < d.cbType->count(); ++i)
        items << d.cbType->itemText(i);
    // The lists are compared in order, and the empty fourth entry is part of what is expected.
    EXPECT_EQ(items, QStringList({"RS232", "RS422 (RS485 без эха запроса)", "RS485 с эхом запроса", ""}));
    EXPECT_EQ(d.cbType->currentIndex(), 0);
}

} // namespace
