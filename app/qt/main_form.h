#pragma once

#include "app/forms/main_form_behaviour.h"
#include "app/qt/qt_window_placement.h"

#include <QWidget>

#include <string>

class QFileDialog;
class QLabel;
class QPushButton;

// The Qt view of the main window: draws the design and forwards clicks to the behaviour.
class TMainForm : public QWidget, private MainFormView {
    Q_OBJECT
public:
    explicit TMainForm(MainFormOptions options = {});

    QPushButton* bRS232 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* bOpen = nullptr;
    QPushButton* bLoadProg = nullptr;
    QLabel* lFN = nullptr;
    QLabel* lPort = nullptr;
    QLabel* lNote = nullptr;

    MainFormBehaviour& Behaviour() { return behaviour_; }
    const std::string& FirmwareFileName() const { return behaviour_.FirmwareFileName; }
    bool SecondInstance() const { return behaviour_.SecondInstance(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowFileName(const std::string& fileName) override;
    void ShowPort(const PathLine& line) override;
    void ShowNote(const std::string& text) override;
    void ShowProgressNote(const std::string& text) override;
    void BringToFront() override;
    void SetPortCaption(const std::string& caption) override;
    void EnableLinkCommands(bool enabled) override;
    TWindowPlacement& Placement() override { return placement_; }
    DesignRect ScreenArea() const override;
    void SetOpenDialogFolder(const std::string& folder) override;
    std::optional<std::string> RunOpenDialog() override;
    void UseFullStop() override;

    QtWindowPlacement placement_{*this};
    MainFormBehaviour behaviour_;
};

// The program's main window from creation to the end of its message loop. A second instance
// hands its image over to the running one and returns without a window and without FormClose.
int RunMainForm(const MainFormOptions& options = {});
