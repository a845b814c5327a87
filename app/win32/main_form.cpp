#include "app/win32/main_form.h"

#include "app/forms/main_form_design.h"
#include "app/win32/message_loop.h"
#include "app/win32/progress_form.h"
#include "app/win32/resources.h"
#include "app/win32/dialogs/win32_controls.h"
#include "platform/file_names.h"

#include <commctrl.h>
#include <commdlg.h>

#include <utility>
#include <vector>

namespace {
constexpr const wchar_t* ClassName = L"TMainForm";
constexpr int bRS232Id = 101;
constexpr int bOpenId = 102;
constexpr int bLoadProgId = 103;
constexpr int lPortId = 104;
constexpr int lNoteId = 106;
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

void RegisterClassOnce(HINSTANCE instance)
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // The class itself has only the default procedure, so messages sent during CreateWindowExW do
    // not reach the form; the constructor puts in Procedure afterwards.
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_ARMLOADER));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows expects a system colour used as a class brush to be given as its index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = ClassName;
    RegisterClassExW(&windowClass);
    registered = true;
}

// The names the program keeps are in the system's code page; Windows shows the wide form.
std::wstring ShownName(const std::string& name) { return SystemPath(name).wstring(); }

void AddTip(HWND tips, HWND owner, HWND label)
{
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(label);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}
} // namespace

TMainForm::TMainForm(MainFormOptions options)
{
    using namespace MainFormDesign;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterClassOnce(instance);
    window_ = CreateWindowExW(0, ClassName, Wide(Text(Caption)).c_str(), Style, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100,
                              nullptr, nullptr, instance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Procedure));
    SetClientSize(window_, ClientWidth, ClientHeight);

    HFONT bold = DesignFont(FontHeight, true);
    const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
    // Made in tab order: bRS232, bOpen, bLoadProg.
    bRS232 = MakeControl(window_, L"BUTTON", Text(bRS232Caption), button, MainFormDesign::bRS232, bRS232Id, bold);
    bOpen = MakeControl(window_, L"BUTTON", Text(bOpenCaption), button, MainFormDesign::bOpen, bOpenId, bold);
    // SS_NOTIFY: the tool tips see the mouse over them.
    const DWORD line = SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY;
    lPort = MakeControl(window_, L"STATIC", "", line, MainFormDesign::lPort, lPortId, bold);
    lFN = MakeControl(window_, L"STATIC", lFNText, line, MainFormDesign::lFN, -1, bold);
    lNote = MakeControl(window_, L"STATIC", "", SS_LEFT | SS_NOPREFIX, MainFormDesign::lNote, lNoteId, bold);
    bLoadProg =
        MakeControl(window_, L"BUTTON", Text(bLoadProgCaption), button, MainFormDesign::bLoadProg, bLoadProgId, bold);
    picture_ = static_cast<HBITMAP>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDB_DECOR), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    focused_ = bRS232;
    tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0,
                            0, window_, nullptr, instance, nullptr);
    SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, Scaled(600));
    AddTip(tips_, window_, lPort);
    AddTip(tips_, window_, lFN);

    placement_ = std::make_unique<Win32WindowPlacement>(window_);
    MainFormView& view = *this;
    behaviour_ = std::make_unique<MainFormBehaviour>(view, std::move(options));
    AddKeyboardWindow(window_);
}

TMainForm::~TMainForm()
{
    RemoveKeyboardWindow(window_);
    // Closing by the user has already destroyed the window; it still exists when the form ends
    // without that, as for a second instance.
    if (IsWindow(window_))
        DestroyWindow(window_);
    // Deleted after the window, whose painting uses it.
    if (picture_)
        DeleteObject(picture_);
}

void TMainForm::Show()
{
    behaviour_->FirstShow();
    placement_->ShowFirst();
    UpdateWindow(window_);
    // A window that starts minimized gets no focus now; WM_ACTIVATE sets it once the window is
    // restored.
    if (!IsIconic(window_))
        SetFocus(focused_);
}

LRESULT CALLBACK TMainForm::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TMainForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT TMainForm::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        Command(LOWORD(wParam));
        return 0;
    case WM_ACTIVATE:
        // The focus leaves with the window and comes back to the same control.
        if (LOWORD(wParam) == WA_INACTIVE) {
            // Only a control of this window is remembered; a focus elsewhere leaves the last one
            // in place.
            if (HWND focus = GetFocus(); focus && IsChild(window_, focus))
                focused_ = focus;
        } else if (!HIWORD(wParam)) {
            SetFocus(focused_);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window_, &paint);
        PaintPicture(dc);
        EndPaint(window_, &paint);
        return 0;
    }
    case WM_SIZE:
        placement_->Resized(wParam);
        return 0;
    case WM_CLOSE:
        // The behaviour may refuse, and the window then stays open. Otherwise WM_DESTROY follows
        // and posts the quit message that ends RunMessageLoop.
        if (behaviour_->CloseRequested())
            DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void TMainForm::Command(int id)
{
    switch (id) {
    // BM_CLICK makes the button send WM_COMMAND with its own id, so this method runs again and
    // reaches one of the cases below.
    case IDOK:
        // Enter: the dialog manager names the default button; the focused button is pressed.
        if (HWND focus = GetFocus(); focus == bRS232 || focus == bOpen || focus == bLoadProg)
            SendMessageW(focus, BM_CLICK, 0, 0);
        break;
    case bRS232Id:
        behaviour_->bRS232Click();
        break;
    case bOpenId:
        behaviour_->bOpenClick();
        break;
    case bLoadProgId:
        behaviour_->bLoadProgClick();
        break;
    default:
        break;
    }
}

void TMainForm::PaintPicture(HDC dc)
{
    if (!picture_)
        return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, picture_);
    // The bottom left pixel's colour is the picture's transparent one.
    const COLORREF transparent = GetPixel(source, 0, MainFormDesign::PictureHeight - 1);
    const RECT r = ScaledRect(MainFormDesign::Image1);
    // Stretches the bitmap from its design size to the scaled rectangle, leaving out pixels of the
    // transparent colour.
    TransparentBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, MainFormDesign::PictureWidth,
                   MainFormDesign::PictureHeight, transparent);
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // before DeleteDC and the destructor can free the picture.
    SelectObject(source, old);
    DeleteDC(source);
}

void TMainForm::ShowFitted(HWND label, const PathLine& line)
{
    RECT box{};
    GetClientRect(label, &box);
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    const std::string shown = FittedLine(line, [&](const std::string& text) {
        const std::wstring wide = Wide(text);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        return size.cx <= box.right - box.left;
    });
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    SetWindowTextW(label, Wide(shown).c_str());
    std::wstring whole = Wide(line.Whole());
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(label);
    tool.lpszText = whole.data();
    SendMessageW(tips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TMainForm::ShowFileName(const std::string& fileName) { ShowFitted(lFN, {"", Utf8(ShownName(fileName)), ""}); }

void TMainForm::ShowPort(const PathLine& line) { ShowFitted(lPort, line); }

void TMainForm::ShowNote(const std::string& text) { SetWindowTextW(lNote, Wide(text).c_str()); }

void TMainForm::ShowProgressNote(const std::string& text)
{
    if (TProgressForm* progress = CurrentProgressForm())
        progress->SetNote(text);
}

void TMainForm::BringToFront()
{
    if (IsIconic(window_))
        ShowWindow(window_, SW_RESTORE);
    // A box or dialog that is open keeps the keys, and a download's window does (its Cancel
    // answers Esc): the last one opened over it.
    TProgressForm* progress = CurrentProgressForm();
    SetForegroundWindow(GetLastActivePopup(progress ? progress->Handle() : window_));
}

void TMainForm::SetPortCaption(const std::string& caption) { SetWindowTextW(bRS232, Wide(caption).c_str()); }

void TMainForm::EnableLinkCommands(bool enabled)
{
    // A disabled button cannot take the focus, so the remembered control becomes bOpen, which
    // stays enabled. Enabling again leaves focused_ as it is.
    EnableWindow(bRS232, enabled);
    EnableWindow(bLoadProg, enabled);
    if (!enabled)
        focused_ = bOpen;
}

// The leading colons pick the free function; without them the method would call itself.
DesignRect TMainForm::ScreenArea() const { return ::ScreenArea(); }

void TMainForm::SetOpenDialogFolder(const std::string& folder) { openFolder_ = ShownName(folder); }

std::optional<std::string> TMainForm::RunOpenDialog()
{
    using namespace MainFormDesign;
    // The filter: description, pattern, and an empty pair at the end.
    std::wstring filter = Wide(Text(FilterDescription)) + L'\0' + Wide(FilterPattern) + L'\0' + L'\0';
    // Holds the longest path Windows allows. The leading null means no file name is suggested.
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = openFolder_.empty() ? nullptr : openFolder_.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_READONLY | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                   OFN_ENABLESIZING;
    // False for a cancelled dialog and for one that failed; both give nullopt.
    if (!GetOpenFileNameW(&dialog))
        return std::nullopt;
    // The buffer is read up to its first null, then converted to the system's code page.
    return SystemName(std::filesystem::path(std::wstring(file.data())));
}

int RunMainForm(const MainFormOptions& options)
{
    TMainForm form(options);
    if (form.Behaviour().SecondInstance())
        return form.Behaviour().HandOverToRunningCopy();
    InstallProgressForm(form.Handle());
    form.Show();
    const int result = RunMessageLoop();
    InstallProgressForm(nullptr);
    return result;
}
