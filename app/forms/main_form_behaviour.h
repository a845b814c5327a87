#pragma once

#include "app/forms/main_form_view.h"
#include "platform/instance_hand_over.h"
#include "platform/instance_lock.h"

#include <chrono>
#include <memory>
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
    // How long a second start waits for the running copy to take its file: a copy busy in a
    // long wait of its download still answers within it.
    std::chrono::milliseconds HandOverLimit = std::chrono::seconds(5);
};

// The window program's arguments after its own name: the first names an image, as a double-click
// on a .rom file or a drop on the program passes it. Made absolute here, while the folder it was
// named from is still the current one (the start-up moves into the program's folder).
MainFormOptions MainFormOptionsFromArguments(const std::vector<std::string>& arguments);

// "BootLoader for ARM" without a toolkit: the start-up and close in their order, the three
// commands, the refusals while a download runs, the placement, and the files that later starts
// hand over. The Qt and Win32 windows only draw it and forward the user's input.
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

    // Another copy of the program runs: this one shows no window and ends without FormClose.
    bool SecondInstance() const { return JustOne1.OtherInstance(); }
    // In a second instance, in place of the window: hands the image named at start to the copy
    // that runs. The program's exit status: 0 once that copy took it, or when none was named.
    int HandOverToRunningCopy();
    // Another start handed over this file: the window comes to the front and takes it as if it
    // had been picked; while a download runs, it says so and takes the file once the run ends.
    void FileHandedOver(const std::string& fileName);
    // Where other starts hand their files over, for the toolkit to watch; null in a second instance.
    HandOverListener* HandOvers() { return handOvers_.get(); }
    // A download holds the link: the commands and the closing are refused until it ends.
    bool DownloadRunning() const;

private:
    std::string SettingsPath() const;
    void TakeFile(const std::string& fileName);
    // lPort from the link, and lNote with all there is to tell.
    void ShowPort();
    void ShowNotes();
    // The port the settings keep, when another stands in for it; 0 otherwise.
    int StandInFor() const;
    // Before a download: a port that can be opened, the saved one when it is back; a stand-in
    // confirmed by the user. False when the download must not start (the user was told why).
    bool PortReadyForDownload();

    MainFormView& view_;
    MainFormOptions options_;
    bool shown_ = false;
    // Set once FormShow has read the settings: only then may FormClose write them back, or the
    // stored values would be replaced by the defaults of a start-up that failed half-way.
    bool settingsRead_ = false;
    bool linkReady_ = false; // the start-up ran to its end: the link is made and set up
    std::string pendingFile_; // handed over during a download, taken when it ends
    int confirmedStandIn_ = 0; // the stand-in port the user agreed to write through
    std::unique_ptr<HandOverListener> handOvers_;
};
