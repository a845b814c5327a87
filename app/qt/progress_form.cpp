/*
 * Shows the download's window and keeps its widgets in step with a state object: the setters
 * change the state first, then the widget that displays it. Cancel clicks and Esc go into the same
 * state, where the download asks for them through Cancelled. The constructor enters the form in a
 * file-level pointer and the destructor takes it out, so a message box can find the window it
 * belongs above.
 */
#include "app/qt/progress_form.h"

#include "app/forms/progress_form_design.h"
#include "app/qt/gauge.h"
#include "app/qt/dialogs/design_font.h"
#include "app/qt/dialogs/frame_centring.h"
#include "app/qt/dialogs/stock_buttons.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
// At most one exists at a time.
TProgressForm* current = nullptr;
} // namespace

TProgressForm* CurrentProgressForm() { return current; }

TProgressForm::~TProgressForm()
{
    // A form made later has already taken the pointer over; destroying the older one must not
    // clear it.
    if (current == this)
        current = nullptr;
}

TProgressForm::TProgressForm(QWidget* mainWindow) : mainWindow_(mainWindow)
{
    current = this;
    using namespace ProgressFormDesign;
    // No close box: the download that owns the window decides when it goes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QString::fromStdString(Text(Caption)));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(DesignFont(LabelFontHeight));

    ProgressGauge = new TGauge(this);
    ProgressGauge->setGeometry(ToQRect(ProgressFormDesign::ProgressGauge));
    ProgressGauge->setFont(DesignFont(GaugeFontHeight));

    ProgressLabel = new QLabel(QString::fromStdString(state_.Label), this);
    ProgressLabel->setGeometry(ToQRect(ProgressFormDesign::ProgressLabel));
    ProgressLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ProgressLabel->setWordWrap(true);

    BitBtn1 = MakeStockButton(StockButton::Cancel, this, ProgressFormDesign::BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { state_.CancelClicked(); });

    CentreOverMainWindow();
    CentreAgainWhenFramed(*this, [this] { CentreOverMainWindow(); });
}

void TProgressForm::SetLabel(const std::string& text)
{
    state_.Label = text;
    // ShownLabel supplies the text, not the bare argument, so a note set earlier outlives a change
    // of stage.
    ProgressLabel->setText(QString::fromStdString(state_.ShownLabel()));
}

void TProgressForm::SetNote(const std::string& text)
{
    state_.Note = text;
    ProgressLabel->setText(QString::fromStdString(state_.ShownLabel()));
}

void TProgressForm::ShowGauge(bool visible)
{
    state_.GaugeVisible = visible;
    ProgressGauge->setVisible(visible);
}

void TProgressForm::SetProgress(int percent)
{
    // The gauge moves only when the state reports a change, and to the state's position, not to
    // the raw percent.
    if (state_.SetProgress(percent))
        ProgressGauge->SetPosition(state_.Position());
}

void TProgressForm::ShowCancel(bool visible)
{
    state_.CancelVisible = visible;
    BitBtn1->setVisible(visible);
}

void TProgressForm::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Esc that the state accepts is swallowed; Shift+Esc, for one, goes on to
    // QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && state_.EscapePressed())
        return;
    QWidget::keyPressEvent(event);
}

void TProgressForm::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open. Deleting the form sends no close event and is not
    // held up here.
    if (ProgressFormState::MayClose)
        event->accept();
    else
        event->ignore();
}

void TProgressForm::CentreOverMainWindow()
{
    // A hidden or destroyed main window gives no place to centre over, so the primary screen's
    // work area steps in.
    if (mainWindow_ && mainWindow_->isVisible())
        CentreOver(*this, ToDesignRect(mainWindow_->frameGeometry()));
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        CentreOver(*this, ToDesignRect(screen->availableGeometry()));
}

void InstallProgressForm(QWidget* mainWindow)
{
    // The main window may be gone before the last download ends: never centre over a dangling one.
    SetProgressWindowFactory([main = QPointer<QWidget>(mainWindow)]() -> std::unique_ptr<ProgressWindow> {
        auto form = std::make_unique<TProgressForm>(main.data());
        form->show();
        return form;
    });
}
