/*
 * Asks the user for a password, a port, a baud rate or a port type, with one modal dialog class
 * for each. CreateControls builds the controls and fills in the present value; Accept copies the
 * result into a public member, because the controls go away with the dialog window. The functions
 * at the end put a dialog on the stack, run it and read that member, or return an empty optional
 * when it was cancelled. An empty optional therefore means Cancel, never an empty answer.
 */
#include "app/win32/dialogs/win32_port_dialogs.h"

#include "app/dialogs/dialog_designs.h"
#include "app/dialogs/dialog_rules.h"
#include "app/win32/dialogs/win32_controls.h"
#include "app/win32/dialogs/win32_dialog.h"

#include <commctrl.h>

namespace {
// Distinct from IDOK, IDCANCEL and IDHELP, which the stock buttons use, so that Command can tell
// its control by the number.
constexpr int MaskEdit1Id = 101;
constexpr int PCBId = 102;
constexpr int BSEId = 103;
constexpr int BSEArrowsId = 104;
constexpr int cbTypeId = 105;

std::wstring TextOf(HWND control)
{
    // One character more than the text, for the terminator that GetWindowTextW writes; the string
    // is then cut to the count it returns. "AB12" takes a buffer of five and ends with four.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

HFONT Font() { return DesignFont(DesignFontHeight); }

// "Контроль доступа": up to ten letters or digits, each shown as "$".
class TPasswDlg : public Win32Dialog {
public:
    explicit TPasswDlg(std::string prompt) : prompt_(std::move(prompt)) {}
    // Filled in as UTF-8 by Accept, so it has a meaning only after Run returned true.
    std::string Typed;

protected:
    void CreateControls(HWND dialog) override
    {
        using namespace PasswordDesign;
        Label(dialog, prompt_, PasswordDesign::Label1, SS_CENTER);
        StockButton(dialog, IDOK, OKBtn);
        StockButton(dialog, IDCANCEL, CancelBtn);
        edit_ = MakeControl(dialog, L"EDIT", "", ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, MaskEdit1,
                            MaskEdit1Id, Font());
        // Replaces the echo character that the password style brings along.
        SendMessageW(edit_, EM_SETPASSWORDCHAR, static_cast<WPARAM>(EchoCharacter), 0);
        // The limit holds for typing and pasting; text set by the program is not cut by it.
        SendMessageW(edit_, EM_SETLIMITTEXT, MaxLength, 0);
        SetFocus(edit_);
    }

    void Command(HWND, int id, int code) override
    {
        // Typed or pasted, anything but letters and digits is dropped.
        if (id != MaskEdit1Id || code != EN_CHANGE)
            return;
        const std::wstring text = TextOf(edit_);
        std::wstring kept;
        for (wchar_t c : text)
            if (IsCharAlphaNumericW(c))
                kept.push_back(c);
        // Writing the text raises EN_CHANGE again, so it is done only when something was dropped.
        // From "ab-1" the first pass makes "ab1"; the second finds nothing to drop and the chain
        // ends.
        if (kept != text) {
            SetWindowTextW(edit_, kept.c_str());
            // Setting the text sends the caret to the start; it is put back at the end so that
            // typing goes on there.
            SendMessageW(edit_, EM_SETSEL, kept.size(), kept.size());
        }
    }

    bool Accept(HWND) override
    {
        Typed = Utf8(TextOf(edit_));
        return true;
    }

private:
    std::string prompt_;
    HWND edit_ = nullptr;
};

// "Выбор номера порта": the COMn entries, the device path of the selected one beneath the prompt
// and what the system tells of it beneath that.
class TZr_RS232_SetNumDlg : public Win32Dialog {
public:
    TZr_RS232_SetNumDlg(const std::vector<PortDialogs::PortEntry>& entries, int selected)
        : entries_(entries), selected_(selected)
    {
    }
    // Stays empty when OK is pressed with no entry selected.
    std::string Selected;

protected:
    void CreateControls(HWND dialog) override
    {
        using namespace PortNumberDesign;
        StockButton(dialog, IDOK, OKBtn);
        StockButton(dialog, IDCANCEL, CancelBtn);
        // The drop-down list reaches below the field it shows closed.
        DesignRect list = PCB;
        // Added in design pixels, before MakeControl scales the rectangle.
        list.Height += 160;
        pcb_ = MakeControl(dialog, L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, list, PCBId, Font());
        // The list is not sorted, so a position in the box is also the index into entries_.
        // SelectedEntry depends on this: a sorting style would make it return the wrong port.
        for (const auto& entry : entries_)
            SendMessageW(pcb_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(entry.Text).c_str()));
        // An index outside the entries becomes -1, which leaves the box without a selection.
        const bool valid = selected_ >= 0 && selected_ < static_cast<int>(entries_.size());
        SendMessageW(pcb_, CB_SETCURSEL, valid ? static_cast<WPARAM>(selected_) : static_cast<WPARAM>(-1), 0);
        Label(dialog, Text(Label1Text), PortNumberDesign::Label1);
        path_ = Label(dialog, "", PathLabel, SS_LEFT | SS_PATHELLIPSIS);
        description_ = Label(dialog, "", DescriptionLabel, SS_LEFT);
        // A selection made by message sends no CBN_SELCHANGE, so the two lines are filled by hand
        // the first time. Their labels must exist by then.
        ShowPath();
        SetFocus(pcb_);
    }

    void Command(HWND, int id, int code) override
    {
        if (id == PCBId && code == CBN_SELCHANGE)
            ShowPath();
    }

    bool Accept(HWND) override
    {
        if (const PortDialogs::PortEntry* entry = SelectedEntry())
            Selected = entry->Text;
        return true;
    }

private:
    // None while no entry is selected.
    const PortDialogs::PortEntry* SelectedEntry() const
    {
        // CB_GETCURSEL gives -1 when nothing is selected, which the range check turns into null.
        const LRESULT index = SendMessageW(pcb_, CB_GETCURSEL, 0, 0);
        const bool valid = index >= 0 && index < static_cast<LRESULT>(entries_.size());
        return valid ? &entries_[static_cast<size_t>(index)] : nullptr;
    }

    void ShowPath()
    {
        const PortDialogs::PortEntry* entry = SelectedEntry();
        // Without a selection both lines are cleared, so nothing of an earlier port stays on show.
        SetWindowTextW(path_, entry ? Wide(PortPathShown(*entry)).c_str() : L"");
        SetWindowTextW(description_, entry ? Wide(entry->Description).c_str() : L"");
    }

    // Only a reference: the caller's vector must outlive the dialog and keep its order while it is
    // open.
    const std::vector<PortDialogs::PortEntry>& entries_;
    int selected_;
    HWND pcb_ = nullptr;
    HWND path_ = nullptr;
    HWND description_ = nullptr;
};

// "Выбор скорости обмена СОМ-порта": a whole number between the limits, arrows step by 10.
class TZr_RS232_SetBRDlg : public Win32Dialog {
public:
    explicit TZr_RS232_SetBRDlg(uint32_t rate) : Rate(SpinEditRate(rate)) {}
    // Holds the starting rate, passed through SpinEditRate, and after OK the result.
    uint32_t Rate;

protected:
    void CreateControls(HWND dialog) override
    {
        using namespace BaudRateDesign;
        HWND ok = StockButton(dialog, IDOK, OKBtn);
        StockButton(dialog, IDCANCEL, CancelBtn);
        StockButton(dialog, IDHELP, HelpBtn);
        Label(dialog, Text(Label2Text), BaudRateDesign::Label2);
        edit_ = MakeControl(dialog, L"EDIT", std::to_string(Rate), ES_RIGHT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP,
                            BSE, BSEId, Font());
        // Aligned to the edit's right edge, the arrows take their width out of the edit's.
        HWND arrows = MakeControl(dialog, UPDOWN_CLASSW, "",
                                  UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, BSE,
                                  BSEArrowsId, Font());
        // The buddy comes first: attaching it places the arrows, and the position set below is
        // written into it as text.
        SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
        // The 32-bit messages are needed, since the older ones carry 16-bit values, too small for
        // a rate such as 115200.
        SendMessageW(arrows, UDM_SETRANGE32, MinBaudRate, MaxBaudRate);
        // A single step valid from second 0, so holding an arrow down does not speed it up.
        UDACCEL step{0, BaudRateStep};
        SendMessageW(arrows, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
        SendMessageW(arrows, UDM_SETPOS32, 0, static_cast<LPARAM>(Rate));
        // Here the focus starts on OK instead of the field, so Enter or Space takes the present
        // rate at once.
        SetFocus(ok);
    }

    bool Accept(HWND) override
    {
        // A text that is no number leaves the last rate in force, as the spin edit would.
        if (const auto typed = BaudRateOfText(Utf8(TextOf(edit_))))
            Rate = *typed;
        // The field then shows the rate really taken, also when the typed text was rejected.
        SetWindowTextW(edit_, std::to_wstring(Rate).c_str());
        return true;
    }

private:
    HWND edit_ = nullptr;
};

// "Выбор типа порта".
class TZr_RS232_SetTypeDlg : public Win32Dialog {
public:
    explicit TZr_RS232_SetTypeDlg(int current) : Chosen(current) {}
    // A position in the list of cbTypeEntries, both as the starting value and as the result.
    int Chosen;

protected:
    void CreateControls(HWND dialog) override
    {
        using namespace PortTypeDesign;
        Label(dialog, Text(Label1Text), PortTypeDesign::Label1);
        Label(dialog, Text(Label2Text), PortTypeDesign::Label2);
        DesignRect list = cbType;
        // As with the port list, the height covers the opened list, not just the closed field.
        list.Height += 100;
        cb_ = MakeControl(dialog, L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, list, cbTypeId, Font());
        for (const std::string& entry : cbTypeEntries())
            SendMessageW(cb_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(entry).c_str()));
        // The entries must be in the box already: a position it does not have cannot be selected.
        SendMessageW(cb_, CB_SETCURSEL, static_cast<WPARAM>(Chosen), 0);
        StockButton(dialog, IDOK, OKBtn);
        StockButton(dialog, IDCANCEL, CancelBtn);
        StockButton(dialog, IDHELP, HelpBtn);
        SetFocus(cb_);
    }

    bool Accept(HWND) override
    {
        // With no entry selected this is -1, and OK passes it on unchanged.
        Chosen = static_cast<int>(SendMessageW(cb_, CB_GETCURSEL, 0, 0));
        return true;
    }

private:
    HWND cb_ = nullptr;
};
} // namespace

std::optional<std::string> Win32PortDialogs::AskPassword(const std::string& prompt)
{
    TPasswDlg dialog(prompt);
    if (!dialog.Run(Text(PasswordDesign::Caption), PasswordDesign::ClientWidth, PasswordDesign::ClientHeight))
        return std::nullopt;
    // OK on an empty field returns an empty string, which callers can tell from a cancelled
    // dialog.
    return dialog.Typed;
}

std::optional<std::string> Win32PortDialogs::ChoosePortEntry(const std::vector<PortEntry>& entries, int selectedIndex)
{
    TZr_RS232_SetNumDlg dialog(entries, selectedIndex);
    if (!dialog.Run(Text(PortNumberDesign::Caption), PortNumberDesign::ClientWidth, PortNumberDesign::ClientHeight,
                    PortNumberDesign::HelpContext))
        return std::nullopt;
    // Hands back the entry's text, not its index, and an empty text if nothing was selected.
    return dialog.Selected;
}

std::optional<double> Win32PortDialogs::ChooseBaudRate(uint32_t current)
{
    TZr_RS232_SetBRDlg dialog(current);
    if (!dialog.Run(Text(BaudRateDesign::Caption), BaudRateDesign::ClientWidth, BaudRateDesign::ClientHeight,
                    BaudRateDesign::HelpContext))
        return std::nullopt;
    // A double represents each 32-bit rate exactly, so the conversion loses nothing.
    return dialog.Rate;
}

std::optional<int> ChoosePortType(int current)
{
    TZr_RS232_SetTypeDlg dialog(current);
    if (!dialog.Run(Text(PortTypeDesign::Caption), PortTypeDesign::ClientWidth, PortTypeDesign::ClientHeight,
                    PortTypeDesign::HelpContext))
        return std::nullopt;
    return dialog.Chosen;
}
