/*
 * Shows real Qt message boxes through the backend and checks what the user sees and what an answer
 * returns. Each test goes through ShowAndPress, which arms an action for the modal box, makes the
 * blocking Show call, and lets the action copy the box's looks into a Seen before it presses a
 * button or key. The tests then compare that copy and the returned number.
 */
#include "app/qt/qt_message_backend.h"
#include "app/qt/qt_translations.h"
#include "common/language.h"
#include "tests/gui/modal_action.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTranslator>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Seen {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
};

// Shows one box through the Qt backend, notes what it looked like, and lets press() close it.
int ShowAndPress(MessageKind kind, Seen& seen, const std::function<void(QMessageBox&)>& press)
{
    QtMessageBackend backend;
    ModalAction act([&](QWidget* w) {
        // The reference cast throws on any other kind of widget, so a wrong dialog cannot pass for
        // the message box.
        auto& box = dynamic_cast<QMessageBox&>(*w);
        seen = {box.windowTitle(), box.text(), box.icon(), {}};
        for (QAbstractButton* b : box.buttons())
            seen.Buttons << b->text();
        press(box);
    });
    const int result = backend.Show(kind, "Загрузка окончена.");
    // Without this check a box that never opened would show up only as default values in seen.
    EXPECT_TRUE(act.Ran());
    return result;
}

// The match is exact and includes the mnemonic mark: "&Yes" is found, "Yes" is not. Callers click
// the result directly, so the text must be the button's full caption.
QAbstractButton* Button(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* b : box.buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(QtMessageBackendTest, ErrorAndInformationBoxes)
{
    struct Case {
        MessageKind Kind;
        const char* Title;
        QMessageBox::Icon Icon;
    };
    const Case cases[] = {{MessageKind::Error, "Error", QMessageBox::Critical},
                          {MessageKind::Information, "Information", QMessageBox::Information}};
    for (const Case& c : cases) {
        Seen seen;
        const int result = ShowAndPress(c.Kind, seen, [](QMessageBox& box) { Button(box, "OK")->click(); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(seen.Title, c.Title);
        EXPECT_EQ(seen.Text, "Загрузка окончена.");
        EXPECT_EQ(seen.Icon, c.Icon);
        EXPECT_EQ(seen.Buttons, QStringList({"OK"}));
    }
}

TEST(QtMessageBackendTest, ConfirmationReportsTheAnswer)
{
    struct Case {
        const char* Name;
        std::function<void(QMessageBox&)> Press;
        int Result;
    };
    // Escape presses no button by name, yet it must give the same answer as a click on No.
    const Case cases[] = {
        {"Yes", [](QMessageBox& box) { Button(box, "&Yes")->click(); }, mrYes},
        {"No", [](QMessageBox& box) { Button(box, "&No")->click(); }, mrNo},
        {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, mrNo},
    };
    for (const Case& c : cases) {
        Seen seen;
        EXPECT_EQ(ShowAndPress(MessageKind::Confirmation, seen, c.Press), c.Result) << c.Name;
        EXPECT_EQ(seen.Title, "Confirm");
        EXPECT_EQ(seen.Icon, QMessageBox::Question);
        EXPECT_EQ(seen.Buttons, QStringList({"&Yes", "&No"}));
    }
}

// With Qt's own translations loaded for a Russian user, Qt's dialogs speak Russian and the
// program's boxes keep their captions and buttons.
TEST(QtMessageBackendTest, QtsTranslationsLeaveTheBoxesTheirWords)
{
    ASSERT_EQ(CurrentLanguage(), Language::Russian);
    UseQtTranslations(*qApp);
    // An unchanged string would mean that no translation was loaded, and the checks below would
    // then prove nothing.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("File &name:"));
    Seen seen;
    ShowAndPress(MessageKind::Confirmation, seen, [](QMessageBox& box) { Button(box, "&No")->click(); });
    EXPECT_EQ(seen.Title, "Confirm");
    EXPECT_EQ(seen.Buttons, QStringList({"&Yes", "&No"}));
    // Translators stay installed on the application, so they are taken out here to keep later
    // tests in the same process untranslated.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(translator);
}

} // namespace
