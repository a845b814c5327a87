/*
 * Checks the progress form's layout, placement, drawing and cancel flag, and the factory that
 * creates it. The form is modeless, so no ModalAction is needed: a test calls its methods or sends
 * it key presses and clicks, then reads the controls or Cancelled() directly. Only the factory
 * test goes through InstallProgressForm() and CreateProgressWindow(); the others construct the
 * form themselves. PaintCounter watches the gauge from outside to tell an immediate repaint from a
 * delayed or needless one.
 */
#include "app/qt/gauge.h"
#include "app/qt/progress_form.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The filter is called before the widget handles an event. Qt drops it when the counter is
    // destroyed, so it need not be removed by hand.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        // False passes the event on, so the widget still draws itself.
        return false;
    }
};

TEST(ProgressFormTest, LayoutAndTexts)
{
    TProgressForm form;
    EXPECT_EQ(form.windowTitle(), "Progress...");
    EXPECT_EQ(form.minimumSize(), QSize(261, 113));
    EXPECT_EQ(form.maximumSize(), QSize(261, 113));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    for (const Qt::WindowType icon : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                      Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        EXPECT_FALSE(flags & icon) << icon;

    EXPECT_EQ(form.ProgressLabel->geometry(), QRect(0, 0, 261, 41));
    EXPECT_EQ(form.ProgressLabel->text(), "Прогресс");
    EXPECT_TRUE(form.ProgressLabel->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(form.ProgressLabel->wordWrap());
    EXPECT_EQ(form.ProgressGauge->geometry(), QRect(21, 48, 220, 25));
    EXPECT_EQ(form.ProgressGauge->Position(), 0);
    EXPECT_EQ(form.BitBtn1->geometry(), QRect(75, 80, 111, 25));
    EXPECT_EQ(form.BitBtn1->text(), "Cancel");
    EXPECT_FALSE(form.BitBtn1->icon().isNull());

    // The designed pixel heights, in a font that has the Cyrillic letters of the texts.
    const std::pair<QWidget*, int> fonts[] = {
        {form.ProgressLabel, 11}, {form.ProgressGauge, 13}, {form.BitBtn1, 11}};
    for (const auto& [widget, pixels] : fonts) {
        EXPECT_EQ(widget->font().pixelSize(), pixels) << widget->metaObject()->className();
        EXPECT_TRUE(QFontMetrics(widget->font()).inFont(QChar(0x041F))) << widget->metaObject()->className();
    }
}

TEST(ProgressFormTest, CentredOverTheMainWindowButNeverOffTheTopLeft)
{
    // The second main window is so small that the form would start left of and above the screen.
    for (const QRect& geometry : {QRect(100, 200, 600, 400), QRect(10, 5, 100, 50)}) {
        QWidget main;
        main.setGeometry(geometry);
        main.show();
        // The window's frame is known only once the window is on the screen, and the sums below
        // depend on it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        // By the outer sizes: until the form is framed, it is taken to get the main window's frame.
        const QRect frame = main.frameGeometry();
        const QSize outer = QSize(261, 113) + frame.size() - main.size();
        // Without a frame, the first window gives x = 100 + (600 - 261) / 2 = 269 and y = 200 +
        // (400 - 113) / 2 = 343. The second gives -70 and -26, and both must become 0.
        const QPoint centred(frame.left() + (frame.width() - outer.width()) / 2,
                             frame.top() + (frame.height() - outer.height()) / 2);
        TProgressForm form(&main);
        EXPECT_EQ(form.pos(), QPoint(std::max(0, centred.x()), std::max(0, centred.y()))) << geometry.x();
    }

    // With no main window the form goes to the middle of the screen area that panels and taskbars
    // leave free.
    TProgressForm alone;
    EXPECT_EQ(alone.frameGeometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
}

TEST(ProgressFormTest, TheFactoryShowsTheFormModeless)
{
    QWidget main;
    main.show();
    InstallProgressForm(&main);
    {
        // The inner block destroys the form while main still exists and before the factory is
        // cleared.
        std::unique_ptr<ProgressWindow> window = CreateProgressWindow();
        auto* form = dynamic_cast<TProgressForm*>(window.get());
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowModality(), Qt::NonModal);
        // A modal form would show up here and would block input to the main window, which must
        // stay usable.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(main.isEnabled());
        EXPECT_FALSE(window->Cancelled());
    }
    // The factory setting outlives this test, while main is a local, so the setting is cleared
    // before main is destroyed.
    SetProgressWindowFactory({});
}

TEST(ProgressFormTest, StageTextGaugeAndButtonVisibility)
{
    TProgressForm form;
    // A child of a hidden window is never visible, so the EXPECT_TRUE checks below need the form
    // to be shown.
    form.show();
    form.SetLabel("Включите питание устройства");
    EXPECT_EQ(form.ProgressLabel->text(), "Включите питание устройства");
    form.SetLabel("");
    EXPECT_TRUE(form.ProgressLabel->text().isEmpty());

    form.ShowGauge(false);
    EXPECT_FALSE(form.ProgressGauge->isVisible());
    form.ShowGauge(true);
    EXPECT_TRUE(form.ProgressGauge->isVisible());
    form.ShowCancel(false);
    EXPECT_FALSE(form.BitBtn1->isVisible());
    form.ShowCancel(true);
    EXPECT_TRUE(form.BitBtn1->isVisible());
}

TEST(ProgressFormTest, PercentageIsClampedAndDrawnBlackOnWhite)
{
    TProgressForm form;
    // Each case changes the shown value from the one before (0, then 100, 0, 42, 100, 0), so a
    // call that did nothing would fail.
    const std::pair<int, int> cases[] = {{150, 100}, {-5, 0}, {42, 42}, {100, 100}, {0, 0}};
    for (const auto& [set, shown] : cases) {
        form.SetProgress(set);
        EXPECT_EQ(form.ProgressGauge->Position(), shown) << set;
    }

    form.SetProgress(50);
    const QImage image = form.ProgressGauge->grab().toImage();
    const int row = 3; // above the centred text
    // At 50 percent the 220 pixel gauge changes colour near x = 110: a quarter of the width, 55,
    // lies in the filled part and three quarters, 165, in the empty one.
    EXPECT_EQ(image.pixelColor(image.width() / 4, row), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(image.width() * 3 / 4, row), QColor(Qt::white));
}

TEST(ProgressFormTest, RepaintsAtOnceAndOnlyWhenThePercentageChanges)
{
    TProgressForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Paint events left over from showing the form are handled before the counter is attached, or
    // they would be counted below.
    QCoreApplication::processEvents();
    PaintCounter paints(form.ProgressGauge);

    form.SetProgress(30);
    EXPECT_EQ(paints.Count, 1); // no event loop in between: drawn at once
    // The repeated 30 draws nothing; 130 is limited to 100 and draws once, which takes the count
    // from 1 to 2.
    form.SetProgress(30);
    form.SetProgress(130);
    EXPECT_EQ(paints.Count, 2);
    form.SetProgress(100); // 130 already shows as 100
    EXPECT_EQ(paints.Count, 2);
}

TEST(ProgressFormTest, OnlyTheVisibleCancelButtonSetsTheFlag)
{
    TProgressForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // Neither hiding, closing nor keys reach the flag while the button is hidden.
    form.ShowCancel(false);
    QTest::keyClick(&form, Qt::Key_Escape);
    // Sent to the form itself, at the spot that the hidden button covers when it is shown.
    QTest::mouseClick(&form, Qt::LeftButton, {}, form.BitBtn1->geometry().center());
    // close() returns false when the window refuses the close event.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    form.hide();
    form.show();
    EXPECT_FALSE(form.Cancelled());

    form.ShowCancel(true);
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(form.Cancelled());
    // A second click must leave the flag set, not switch it back.
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(form.Cancelled());
    EXPECT_TRUE(form.isVisible()); // the window stays until its owner destroys it

    // A click made before the button was hidden still counts.
    form.ShowCancel(false);
    EXPECT_TRUE(form.Cancelled());
}

TEST(ProgressFormTest, EscClicksTheVisibleCancelButton)
{
    TProgressForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.Cancelled());

    // Esc also reaches it when the button itself has the focus.
    TProgressForm focused;
    focused.show();
    focused.BitBtn1->setFocus();
    // keyClick() delivers to the widget it is given, so this press starts at the button and not at
    // the form as above.
    QTest::keyClick(focused.BitBtn1, Qt::Key_Escape);
    EXPECT_TRUE(focused.Cancelled());
}

} // namespace
