#pragma once

#include "app/forms/path_line.h"
#include "app/forms/window_placement.h"
#include "common/window_geometry.h"

#include <optional>
#include <string>

// What the main window's behaviour asks of the window that draws it (Qt or Win32).
class MainFormView {
public:
    virtual ~MainFormView() = default;

    // lFN shows the firmware file's full path: fitted to its line (FittedLine), whole on hover.
    virtual void ShowFileName(const std::string& fileName) = 0;
    // lPort: the port in use, fitted likewise.
    virtual void ShowPort(const PathLine& line) = 0;
    // lNote: what the user must know before the next download; empty when nothing.
    virtual void ShowNote(const std::string& text) = 0;
    // The same beneath the progress window's stage text, while one is on the screen.
    virtual void ShowProgressNote(const std::string& text) = 0;
    // Restored when minimised, raised and given the focus, as another start asks.
    virtual void BringToFront() = 0;
    virtual void SetPortCaption(const std::string& caption) = 0;
    // bRS232 and bLoadProg: off while no link is ready to be used.
    virtual void EnableLinkCommands(bool enabled) = 0;
    // The window's state and the place of its outer frame in the normal state. Moving it never
    // changes the state: a minimised or maximised window stays so.
    virtual TWindowPlacement& Placement() = 0;
    // The screen the window is on.
    virtual DesignRect ScreenArea() const = 0;
    // OpenDialog1: its starting folder, and a modal run that gives the full path confirmed.
    virtual void SetOpenDialogFolder(const std::string& folder) = 0;
    virtual std::optional<std::string> RunOpenDialog() = 0;
    // Numbers that the toolkit itself formats and parses use a full stop too.
    virtual void UseFullStop() = 0;
};
