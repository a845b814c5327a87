#pragma once

#include "platform/instance_lock.h"

#include <QWidget>

#include <string>

class QFileDialog;
class QLabel;
class QPushButton;

// Where the main window keeps its state. The defaults are the program's; tests name their own.
struct TMainFormOptions {
    std::string SettingsFile;                        // empty: beside the executable
    std::string InstanceName = ExecutableFileName(); // the single-instance guard's name
    std::string LockFolder;                          // empty: the user's runtime folder
};

// "BootLoader for ARM": the port command, the firmware file and the download. The window only
// shows state and forwards clicks; the link and the download live elsewhere.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(TMainFormOptions options = {});

    QPushButton* bRS232 = nullptr;
    TJustOne JustOne1;
    QFileDialog* OpenDialog1 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* bOpen = nullptr;
    QPushButton* bLoadProg = nullptr;
    QLabel* lFN = nullptr;
    std::string FirmwareFileName;

    void FormShow();
    void FormClose();
    void bRS232Click();
    void bOpenClick();
    void bLoadProgClick();

    // Another copy of the program runs: this one is shown once and ends without FormClose.
    bool SecondInstance() const { return JustOne1.OtherInstance(); }
    // A download holds the link: the commands and the closing are refused until it ends.
    bool DownloadRunning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::string SettingsPath() const;
    void ShowFileName();
    void CentreOnScreen();

    TMainFormOptions options_;
    bool shown_ = false;
    // Set once FormShow has read the settings: only then may FormClose write them back, or the
    // stored values would be replaced by the defaults of a start-up that failed half-way.
    bool settingsRead_ = false;
    bool linkReady_ = false; // the start-up ran to its end: the link is made and set up
};

// The program's main window from creation to the end of its message loop. A second instance is
// shown once and returns at once, without FormClose.
int RunMainForm(const TMainFormOptions& options = {});
