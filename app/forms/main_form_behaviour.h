#pragma once

#include "app/forms/main_form_view.h"
#include "platform/instance_lock.h"

#include <string>
#include <vector>

class PortDialogs;

// Where the main window keeps its state. The defaults are the program's; tests name their own.
struct MainFormOptions {
    std::string SettingsFile;                        // empty: the program's settings file
    std::string InstanceName = ExecutableFileName(); // the single-instance guard's name
    std::string LockFolder;                          // empty: the user's runtime folder
    std::string ImageFile{};                         // an image to use as if it had been picked
    PortDialogs* Dialogs = nullptr;                  // the port command's dialogs: the toolkit's own
};

// The window program's arguments after its own name: the first names an image, as a double-click
// on a .rom file or a drop on the program passes it. Made absolute here, while the folder it was
// named from is still the current one (the start-up moves into the program's folder).
MainFormOptions MainFormOptionsFromArguments(const std::vector<std::string>& arguments);

// "BootLoader for ARM" without a toolkit: the start-up and close in their order, the three
// commands, the refusals while a download runs and the placement. The Qt and Win32 windows only
// draw it and forward the user's input.
class MainFormBehaviour {
public:
    // The guard runs at once, as the window is created.
    MainFormBehaviour(MainFormView& view, MainFormOptions options);

    TJustOne JustOne1;
    std::string FirmwareFileName;

    // The first time the window is shown: FormShow, then the window centred on the screen by
    // its outer frame, in the state that the settings gave it.
    void FirstShow();
    void FormShow();
    void FormClose();
    void bRS232Click();
    void bOpenClick();
    void bLoadProgClick();

    // Centres the window's normal placement on its screen; the front end calls it again when
    // the frame's size becomes known only after the window is on the screen.
    void CentreOnScreen();
    // The user closes the window. False refuses it while a download holds the link; otherwise
    // FormClose has run (not in a second instance) and the window may go.
    bool CloseRequested();

    // Another copy of the program runs: this one is shown once and ends without FormClose.
    bool SecondInstance() const { return JustOne1.OtherInstance(); }
    // A download holds the link: the commands and the closing are refused until it ends.
    bool DownloadRunning() const;

private:
    std::string SettingsPath() const;

    MainFormView& view_;
    MainFormOptions options_;
    bool shown_ = false;
    // Set once FormShow has read the settings: only then may FormClose write them back, or the
    // stored values would be replaced by the defaults of a start-up that failed half-way.
    bool settingsRead_ = false;
    bool linkReady_ = false; // the start-up ran to its end: the link is made and set up
};
