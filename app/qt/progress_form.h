#pragma once

#include "app/forms/progress_form_state.h"
#include "link/progress_window.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class TGauge;

// The Qt view of "Progress...": modeless and always on top; Cancel only raises the flag that the
// download polls.
class TProgressForm : public QWidget, public ProgressWindow {
    Q_OBJECT
public:
    // Centred over mainWindow, or over the screen when there is none.
    explicit TProgressForm(QWidget* mainWindow = nullptr);
    ~TProgressForm() override;

    TGauge* ProgressGauge;
    QLabel* ProgressLabel;
    QPushButton* BitBtn1;

    void SetLabel(const std::string& text) override;
    void ShowGauge(bool visible) override;
    void SetProgress(int percent) override;
    void ShowCancel(bool visible) override;
    bool Cancelled() const override { return state_.Cancelled(); }
    // A line beneath the stage text, kept through the stages.
    void SetNote(const std::string& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // By the outer sizes, over the main window or else the screen's work area.
    void CentreOverMainWindow();

    ProgressFormState state_;
    QPointer<QWidget> mainWindow_;
};

// Makes every download show a TProgressForm centred over mainWindow.
void InstallProgressForm(QWidget* mainWindow);
// The progress window on the screen, if any: the boxes of a download belong above it.
TProgressForm* CurrentProgressForm();
