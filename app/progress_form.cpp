#include "app/progress_form.h"

#include "app/gauge.h"
#include "link/dialogs/design_font.h"
#include "link/dialogs/stock_buttons.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

TProgressForm::TProgressForm(QWidget* mainWindow)
{
    // No close box: the download that owns the window decides when it goes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Progress..."));
    setFixedSize(261, 113);
    setFont(DesignFont(11));

    ProgressGauge = new TGauge(this);
    ProgressGauge->setGeometry(21, 48, 220, 25);
    ProgressGauge->setFont(DesignFont(13));

    ProgressLabel = new QLabel(QStringLiteral("Прогресс"), this);
    ProgressLabel->setGeometry(0, 0, width(), 41);
    ProgressLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ProgressLabel->setWordWrap(true);

    BitBtn1 = MakeStockButton(StockButton::Cancel, this, QRect(75, 80, 111, 25));
    connect(BitBtn1, &QPushButton::clicked, this, &TProgressForm::BitBtn1Click);

    CentreOver(mainWindow);
}

void TProgressForm::SetLabel(const std::string& text)
{
    ProgressLabel->setText(QString::fromStdString(text));
}

void TProgressForm::ShowGauge(bool visible) { ProgressGauge->setVisible(visible); }

void TProgressForm::SetProgress(int percent) { ProgressGauge->SetPosition(percent); }

void TProgressForm::ShowCancel(bool visible) { BitBtn1->setVisible(visible); }

void TProgressForm::keyPressEvent(QKeyEvent* event)
{
    // Esc is the Cancel button's key, and only while the button can be seen.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && BitBtn1->isVisible()) {
        BitBtn1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TProgressForm::closeEvent(QCloseEvent* event)
{
    // Alt+F4 must not hide a running download: only its owner takes the window away.
    event->ignore();
}

void TProgressForm::BitBtn1Click() { cancelled_ = true; }

void TProgressForm::CentreOver(QWidget* mainWindow)
{
    QRect over;
    if (mainWindow && mainWindow->isVisible())
        over = mainWindow->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    if (over.isNull())
        return;
    move(std::max(0, over.left() + (over.width() - width()) / 2),
         std::max(0, over.top() + (over.height() - height()) / 2));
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
