// armloader-probe window TITLE [WAIT_MS]  the window's client size, outer frame, state, every
//                                          control's rectangle and text, the tab order, the focus
// armloader-probe close TITLE                       asks the window to close, as its close box does
// armloader-probe dialog password|number|rate|type   shows one Win32 dialog, prints its answer
// armloader-probe message error|info|confirm         shows one message box, prints its answer
// armloader-probe progress SECONDS                   shows the progress window at 42 % with Cancel
//                                                    for a while, or until it is cancelled
#include "app/win32/message_loop.h"
#include "app/win32/progress_form.h"
#include "app/win32/win32_message_backend.h"
#include "app/win32/dialogs/win32_controls.h"
#include "app/win32/dialogs/win32_port_dialogs.h"
#include "platform/user_language.h"

#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

namespace {
// Writes the bytes straight to the standard output handle, so the UTF-8 text arrives unchanged and
// with a bare "\n": no C runtime stream buffers it or translates line ends.
void Print(const std::string& line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Appended rather than joined with +: GCC 12 warns falsely about "literal" + std::string.
void PrintAnswer(const std::optional<std::string>& answer)
{
    // An empty answer still prints "ok " with nothing after it, so it stays distinct from
    // "cancel".
    std::string line = answer ? "ok " : "cancel";
    if (answer)
        line += *answer;
    Print(line);
}

std::string TextOf(HWND window)
{
    // Zeroed, so a failed read gives an empty string; longer text is cut at 1023 characters plus
    // the terminator.
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return Utf8(text);
}

std::string ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return Utf8(name);
}

// Gives left, top, width and height, not the four edges: {8, 48, 401, 73} becomes "8 48 393 25".
std::string Rect(const RECT& r)
{
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + " " +
           std::to_string(r.bottom - r.top);
}

// Prints one line per fact, each opening with its keyword. Returns 1 after "missing" and 0 after a
// full report.
int ReadWindow(const std::wstring& title, DWORD waitMs)
{
    HWND window = nullptr;
    // Looks first and sleeps afterwards, so a wait of 0 still looks once, and 120 looks at 0, 50,
    // 100 and 150 ms. A window that exists but is still hidden when the time runs out is reported
    // all the same.
    for (DWORD waited = 0;; waited += 50) {
        window = FindWindowW(nullptr, title.c_str());
        if ((window && IsWindowVisible(window)) || waited >= waitMs)
            break;
        Sleep(50);
    }
    if (!window) {
        Print("missing");
        return 1;
    }
    RECT client{};
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    GetClientRect(window, &client);
    Print("client " + std::to_string(client.right) + " " + std::to_string(client.bottom));
    RECT outer{};
    GetWindowRect(window, &outer);
    Print("outer " + Rect(outer));
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement needs the length set beforehand.
    placement.length = sizeof(placement);
    GetWindowPlacement(window, &placement);
    // The restored rectangle, which holds even while the window is minimized or maximized and
    // "outer" shows something else.
    Print("normal " + Rect(placement.rcNormalPosition));
    Print(std::string("state ") + (IsIconic(window) ? "minimized" : IsZoomed(window) ? "maximized" : "normal"));
    Print("style " + std::to_string(GetWindowLongPtrW(window, GWL_STYLE)) + " " +
          std::to_string(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    // Walks the direct children in Z-order; windows nested inside a control are not listed.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        // Converts the screen rectangle to client coordinates, taking the RECT as two points. With
        // the client area at 100, 100, a control at 108, 148 is printed at 8 48.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        // The two digits are visible and enabled, so "10" is a control shown but disabled. The
        // text comes last because it may contain spaces.
        Print("control " + std::to_string(GetDlgCtrlID(child)) + " " + ClassOf(child) + " " + Rect(r) + " " +
              (IsWindowVisible(child) ? "1" : "0") + (IsWindowEnabled(child) ? "1" : "0") + " " + TextOf(child));
    }
    std::string order = "tab";
    HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
    // The tab order is a ring, so the walk ends on returning to the first control. The length
    // limit ends it if the first one never comes round again.
    for (HWND item = first; item;) {
        order += ' ';
        order += std::to_string(GetDlgCtrlID(item));
        item = GetNextDlgTabItem(window, item, FALSE);
        if (item == first || order.size() > 200)
            break;
    }
    Print(order);
    return 0;
}

// Returns 0 for an answer and for a cancel alike, since only the printed line tells them apart; an
// unknown name returns 2 before any dialog opens.
int ShowDialog(const std::wstring& which)
{
    Win32PortDialogs dialogs;
    if (which == L"password") {
        const auto typed = dialogs.AskPassword("Данная команда будет выполняться только после ввода пароля!");
        PrintAnswer(typed);
    } else if (which == L"number") {
        // The index counts from zero, so 1 starts on COM3. The last entry has an empty
        // description.
        const auto entry = dialogs.ChoosePortEntry({{"COM1", "\\\\.\\COM1", "последовательный порт"},
                                                   {"COM3", "\\\\.\\COM3", "USB-адаптер RS-485"},
                                                   {"COM4", "\\\\.\\COM4", ""}},
                                                  1);
        PrintAnswer(entry);
    } else if (which == L"rate") {
        const auto rate = dialogs.ChooseBaudRate(19200);
        // The cast to an integer prints the rate as plain digits, as in "ok 19200".
        PrintAnswer(rate ? std::optional(std::to_string(static_cast<long long>(*rate))) : std::nullopt);
    } else if (which == L"type") {
        const auto type = ChoosePortType(2);
        PrintAnswer(type ? std::optional(std::to_string(*type)) : std::nullopt);
    } else {
        return 2;
    }
    return 0;
}

// "closed" is printed only once Show has returned, and for a confirmation it follows the "yes" or
// "no" line.
int ShowMessage(const std::wstring& which)
{
    Win32MessageBackend messages;
    if (which == L"error")
        messages.Show(MessageKind::Error, "Нет свободного COM-порта!");
    else if (which == L"info")
        messages.Show(MessageKind::Information, "Загрузка окончена.");
    else if (which == L"confirm")
        Print(messages.Show(MessageKind::Confirmation, "Продолжить?") == mrYes ? "yes" : "no");
    else
        return 2;
    Print("closed");
    return 0;
}
} // namespace

// Exits with 0 when the command was carried out, 1 when the window was missing or the close
// request could not be posted, and 2 for arguments it does not know.
int wmain(int argc, wchar_t** argv)
{
    // In the user's language, as the program's own windows are.
    UseLanguage(SystemLanguage());
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    // Registers the control classes before any dialog or form is created.
    InitCommonControlsEx(&controls);
    const std::vector<std::wstring> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == L"window")
        return ReadWindow(args[1], args.size() >= 3 ? static_cast<DWORD>(std::stoul(args[2])) : 0);
    if (args.size() == 2 && args[0] == L"close") {
        HWND window = FindWindowW(nullptr, args[1].c_str());
        // Posted, not sent, so the probe does not wait for the window to react. 0 means the
        // request was queued, and a window that refuses to close gives 0 too.
        return window && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == L"dialog")
        return ShowDialog(args[1]);
    if (args.size() == 2 && args[0] == L"progress") {
        // As a download drives it: polls between short sleeps, without waiting for messages.
        TProgressForm form(nullptr);
        ShowWindow(form.Handle(), SW_SHOW);
        form.SetLabel("Загрузка прошивки...");
        form.SetProgress(42);
        form.ShowCancel(true);
        const DWORD end = GetTickCount() + static_cast<DWORD>(std::stoul(args[1])) * 1000;
        while (GetTickCount() < end && !form.Cancelled()) {
            // Key presses and clicks on Cancel arrive as messages, so they must be dispatched here
            // before Cancelled() is tested again.
            ProcessPendingMessages();
            Sleep(1);
        }
        Print(form.Cancelled() ? "cancelled" : "done");
        return 0;
    }
    if (args.size() == 2 && args[0] == L"message")
        return ShowMessage(args[1]);
    Print("usage: armloader-probe window TITLE [WAIT_MS] | close TITLE | dialog password|number|rate|type | message error|info|confirm");
    return 2;
}
