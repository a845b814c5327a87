#pragma once

#include "common/window_geometry.h"

#include <windows.h>

#include <string>

// A modal dialog of the link library drawn from its design with plain Win32 controls: dialog
// frame with a close box only, the design font, centred on the screen by its outer frame. OK is
// the default button that Enter presses; Cancel, Esc and the close box cancel.
class Win32Dialog {
public:
    virtual ~Win32Dialog() = default;

    // Modal over the active window; true when closed with OK.
    bool Run(const std::string& caption, int clientWidth, int clientHeight, int helpContext = 0);

protected:
    virtual void CreateControls(HWND dialog) = 0;
    // OK was pressed; false keeps the dialog open.
    virtual bool Accept(HWND) { return true; }
    // A notification from one of the dialog's own controls.
    virtual void Command(HWND, int /*id*/, int /*code*/) {}

    // The stock buttons, by their command: IDOK, IDCANCEL or IDHELP.
    static HWND StockButton(HWND dialog, int command, const DesignRect& rect);
    static HWND Label(HWND dialog, const std::string& text, const DesignRect& rect, DWORD style = SS_LEFT);

private:
    static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    std::string caption_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int helpContext_ = 0;
};
