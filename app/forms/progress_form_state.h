#pragma once

#include <string>

// What the progress window holds, whatever draws it: the stage text, the gauge, the Cancel
// button and the flag that the running download polls. The window never closes itself.
class ProgressFormState {
public:
    // The label starts with the design's text.
    ProgressFormState();

    std::string Label;
    // What the main window has to tell during the run (a file handed over), beneath the stage text.
    std::string Note;
    bool GaugeVisible = true;
    bool CancelVisible = true;

    // The label's text as drawn: the stage text, then the note on a line of its own.
    std::string ShownLabel() const;

    int Position() const { return position_; }
    // Clamped to 0..100; true when the percentage shown changes, so the gauge is redrawn.
    bool SetProgress(int percent);

    bool Cancelled() const { return cancelled_; }
    // A click on the Cancel button. Once set, the flag stays until the window goes.
    void CancelClicked() { cancelled_ = true; }
    // Esc: clicks Cancel only while it can be seen. True when it did.
    bool EscapePressed();

    // Closing from the title bar or Alt+F4 must not hide a running download: only its owner
    // takes the window away.
    static constexpr bool MayClose = false;

private:
    int position_ = 0;
    bool cancelled_ = false;
};
