#include "app/win32/progress_form.h"

#include "app/forms/progress_form_design.h"
#include "app/win32/message_loop.h"
#include "app/dialogs/dialog_designs.h"
#include "app/win32/dialogs/stock_glyphs.h"
#include "app/win32/dialogs/win32_controls.h"

#include <memory>
#include <string>

namespace {
constexpr const wchar_t* ClassName = L"TProgressForm";
constexpr const wchar_t* GaugeClassName = L"TGauge";

// At most one exists at a time.
TProgressForm* current = nullptr;
} // namespace

TProgressForm* CurrentProgressForm() { return current; }

TProgressForm::TProgressForm(HWND mainWindow)
{
    using namespace ProgressFormDesign;
    RegisterWindowClass(ClassName, Procedure, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    RegisterWindowClass(GaugeClassName, GaugeProcedure, nullptr);
    // A caption without the system menu: no border icon at all.
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, ClassName, Wide(Text(Caption)).c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN, 0, 0, 100, 100, mainWindow, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetClientSize(window_, ClientWidth, ClientHeight);

    ProgressGauge = MakeControl(window_, GaugeClassName, "", 0, ProgressFormDesign::ProgressGauge, -1,
                                DesignFont(GaugeFontHeight));
    SetWindowLongPtrW(ProgressGauge, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ProgressLabel = MakeControl(window_, L"STATIC", state_.Label, SS_CENTER | SS_NOPREFIX,
                                ProgressFormDesign::ProgressLabel, -1, DesignFont(LabelFontHeight));
    BitBtn1 = MakeControl(window_, L"BUTTON", Text(CancelCaption), BS_PUSHBUTTON | WS_TABSTOP,
                          ProgressFormDesign::BitBtn1, IDCANCEL, DesignFont(LabelFontHeight));
    SetStockGlyph(BitBtn1, IDCANCEL);

    const bool overMain = mainWindow && IsWindowVisible(mainWindow) && !IsIconic(mainWindow);
    CentreWindowOver(window_, overMain ? OuterRect(mainWindow) : WorkArea());
    AddKeyboardWindow(window_);
    current = this;
}

TProgressForm::~TProgressForm()
{
    if (current == this)
        current = nullptr;
    RemoveKeyboardWindow(window_);
    DestroyWindow(window_);
}

void TProgressForm::SetLabel(const std::string& text)
{
    state_.Label = text;
    SetWindowTextW(ProgressLabel, Wide(state_.ShownLabel()).c_str());
}

void TProgressForm::SetNote(const std::string& text)
{
    state_.Note = text;
    SetWindowTextW(ProgressLabel, Wide(state_.ShownLabel()).c_str());
}

void TProgressForm::ShowGauge(bool visible)
{
    state_.GaugeVisible = visible;
    // SW_SHOWNA shows the control without activating it, so the focus stays where it is.
    ShowWindow(ProgressGauge, visible ? SW_SHOWNA : SW_HIDE);
}

void TProgressForm::SetProgress(int percent)
{
    // False from the state means there is nothing new to show, and the repaint is saved.
    if (!state_.SetProgress(percent))
        return;
    InvalidateRect(ProgressGauge, nullptr, FALSE);
    // Paints at once instead of waiting for the message loop, so the bar moves even while the
    // caller is busy.
    UpdateWindow(ProgressGauge);
}

void TProgressForm::ShowCancel(bool visible)
{
    state_.CancelVisible = visible;
    ShowWindow(BitBtn1, visible ? SW_SHOWNA : SW_HIDE);
}

LRESULT CALLBACK TProgressForm::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TProgressForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        // IDCANCEL comes from a click on the button and from Esc through the dialog manager
        // alike; a hidden button cannot be clicked, and Esc does not reach it.
        if (self && LOWORD(wParam) == IDCANCEL)
            self->state_.EscapePressed();
        return 0;
    case WM_CLOSE:
        // When MayClose is false the message is swallowed here, since DefWindowProcW would destroy
        // the window.
        if (ProgressFormState::MayClose)
            break;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK TProgressForm::GaugeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    // BeginPaint is called even without a form, because it marks the area as painted; otherwise
    // WM_PAINT would keep coming.
    HDC dc = BeginPaint(window, &paint);
    if (auto* self = reinterpret_cast<TProgressForm*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        self->PaintGauge(window, dc);
    EndPaint(window, &paint);
    return 0;
}

void TProgressForm::PaintGauge(HWND gauge, HDC dc) const
{
    RECT outer{};
    GetClientRect(gauge, &outer);
    FrameRect(dc, &outer, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT inner = outer;
    InflateRect(&inner, -1, -1);
    RECT filled = inner;
    // Whole pixels, rounded down. In a gauge 202 wide the inside runs from 1 to 201; at 37 percent
    // the bar takes 200 * 37 / 100 = 74 pixels and ends at 75, where the empty part starts. At 0
    // or 100 one of the two is empty.
    filled.right = inner.left + (inner.right - inner.left) * state_.Position() / 100;
    RECT empty = inner;
    empty.left = filled.right;
    FillRect(dc, &filled, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FillRect(dc, &empty, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

    // The text is inverted where the bar has reached it, so it reads on both colours.
    const std::wstring text = std::to_wstring(state_.Position()) + L"%";
    HGDIOBJ oldFont = SelectObject(dc, DesignFont(ProgressFormDesign::GaugeFontHeight));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    // IntersectClipRect can only narrow the clipping, so the state is saved and restored around
    // each half. Both draws centre the text in the same inner rectangle, so the black and white
    // parts of a digit meet exactly.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, empty.left, empty.top, empty.right, empty.bottom);
    DrawTextW(dc, text.c_str(), -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RestoreDC(dc, saved);
    saved = SaveDC(dc);
    SetTextColor(dc, RGB(255, 255, 255));
    IntersectClipRect(dc, filled.left, filled.top, filled.right, filled.bottom);
    DrawTextW(dc, text.c_str(), -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RestoreDC(dc, saved);
    // The font must not stay selected once painting ends, so the earlier one goes back.
    SelectObject(dc, oldFont);
}

void InstallProgressForm(HWND mainWindow)
{
    if (!mainWindow) {
        // An empty factory takes out the one that holds the main window's handle.
        SetProgressWindowFactory({});
        return;
    }
    // The handle is captured by value and tested on each call: if the main window is gone, the
    // form is made without an owner. It is shown and painted before it is handed over, so it is
    // visible before the caller's work begins.
    SetProgressWindowFactory([mainWindow]() -> std::unique_ptr<ProgressWindow> {
        auto form = std::make_unique<TProgressForm>(IsWindow(mainWindow) ? mainWindow : nullptr);
        ShowWindow(form->Handle(), SW_SHOW);
        UpdateWindow(form->Handle());
        return form;
    });
}
