#pragma once

#include "link/progress_window.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class TGauge;

// "Progress...": the stage text, the percentage bar and Cancel of a running download. Modeless and
// always on top; Cancel only raises the flag that the download polls.
class TProgressForm : public QWidget, public ProgressWindow {
    Q_OBJECT
public:
    // Centred over mainWindow, or over the screen when there is none.
    explicit TProgressForm(QWidget* mainWindow = nullptr);

    TGauge* ProgressGauge;
    QLabel* ProgressLabel;
    QPushButton* BitBtn1;

    void SetLabel(const std::string& text) override;
    void ShowGauge(bool visible) override;
    void SetProgress(int percent) override;
    void ShowCancel(bool visible) override;
    bool Cancelled() const override { return cancelled_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BitBtn1Click();
    void CentreOver(QWidget* mainWindow);

    bool cancelled_ = false;
};

// Makes every download show a TProgressForm centred over mainWindow.
void InstallProgressForm(QWidget* mainWindow);
