/*
 * Runs a modal dialog whose contents come from the overrides of a derived class. Run stores the
 * parameters and starts an empty template with the object's address; Procedure picks that address
 * up in WM_INITDIALOG, has CreateControls fill the window, then sizes and centres it. After that
 * it routes the buttons: OK asks Accept, Cancel ends the dialog, Help opens the topic and other
 * commands go to Command.
 */
#include "app/win32/dialogs/win32_dialog.h"

#include "app/dialogs/dialog_designs.h"
#include "app/dialogs/dialog_rules.h"
#include "app/win32/dialogs/stock_glyphs.h"
#include "app/win32/dialogs/win32_controls.h"

#include <cstring>
#include <vector>

namespace {
// A dialog template without controls: they are made in pixels when the dialog starts, since
// a template would place them in dialog units of its font.
std::vector<WORD> EmptyTemplate()
{
    DLGTEMPLATE head{};
    head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    memcpy(words.data(), &head, sizeof(head));
    // Without DS_SETFONT in the style no font fields follow the title, so these three words
    // complete the template. The header's 18 bytes are 9 words, which makes 12 in all.
    words.insert(words.end(), {0, 0, 0}); // no menu, the standard class, an empty title
    return words;
}
} // namespace

bool Win32Dialog::Run(const std::string& caption, int clientWidth, int clientHeight, int helpContext)
{
    caption_ = caption;
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    helpContext_ = helpContext;
    const std::vector<WORD> layout = EmptyTemplate();
    // Returns only when the dialog has ended, so the template and this object stay valid
    // throughout.
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                                   reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()),
                                                   GetActiveWindow(), Procedure, reinterpret_cast<LPARAM>(this));
    // False covers both Cancel and the -1 returned when the dialog could not be created.
    return result == IDOK;
}

HWND Win32Dialog::StockButton(HWND dialog, int command, const DesignRect& rect)
{
    const std::string caption = Text(command == IDOK ? OkCaption : command == IDCANCEL ? CancelCaption : HelpCaption);
    const DWORD kind = command == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    // The command doubles as the control id, so a click arrives in Procedure as IDOK, IDCANCEL or
    // IDHELP.
    HWND button = MakeControl(dialog, L"BUTTON", caption, kind | WS_TABSTOP, rect, command, DesignFont(DesignFontHeight));
    SetStockGlyph(button, command);
    return button;
}

HWND Win32Dialog::Label(HWND dialog, const std::string& text, const DesignRect& rect, DWORD style)
{
    // SS_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
    return MakeControl(dialog, L"STATIC", text, style | SS_NOPREFIX, rect, -1, DesignFont(DesignFontHeight));
}

INT_PTR CALLBACK Win32Dialog::Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the address, as Windows sends some messages before that
    // one.
    auto* self = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        self = reinterpret_cast<Win32Dialog*>(lParam);
        // Stored before CreateControls, because controls can send WM_COMMAND while they are being
        // set up, as an edit control does when its text changes.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetWindowTextW(dialog, Wide(self->caption_).c_str());
        self->CreateControls(dialog);
        // Must come before centring, which goes by the outer size.
        SetClientSize(dialog, self->clientWidth_, self->clientHeight_);
        CentreWindowOver(dialog, ScreenArea());
        // CreateControls has put the focus where the design wants it.
        return FALSE;
    case WM_COMMAND:
        if (!self)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            // When Accept returns false the dialog stays open, so the input can be corrected.
            if (self->Accept(dialog))
                EndDialog(dialog, IDOK);
            return TRUE;
        // Esc and the close box arrive here too, since the dialog manager turns both into
        // IDCANCEL.
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDHELP:
            ShowHelpTopic(self->helpContext_);
            return TRUE;
        default:
            // Passes on the control's id and its notification code.
            self->Command(dialog, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        }
    default:
        return FALSE;
    }
}
