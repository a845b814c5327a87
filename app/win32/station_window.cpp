#include "app/win32/station_window.h"

#include "app/forms/station_setup.h"
#include "app/forms/station_window_design.h"
#include "app/win32/dialogs/win32_controls.h"
#include "app/win32/message_loop.h"
#include "app/win32/resources.h"

#include <utility>

namespace {
using namespace StationWindowDesign;
constexpr const wchar_t* ClassName = L"TStationForm";
constexpr const wchar_t* TileClassName = L"TStationTile";
constexpr int StartId = 201;
constexpr int StopId = 202;
constexpr UINT WakeMessage = WM_APP + 1;
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

COLORREF ColourOf(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

void PaintTile(HWND tile, const TileLook& look)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(tile, &paint);
    RECT client;
    GetClientRect(tile, &client);
    const TileColours colours = ColoursOf(look.Colour);
    HBRUSH back = CreateSolidBrush(ColourOf(colours.Back));
    FillRect(dc, &client, back);
    DeleteObject(back);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColourOf(colours.Words));
    const TileLayout parts = TileLayoutFor(client.right * 96 / Scaled(96));
    auto text = [&](const DesignRect& where, const std::string& words, HFONT font, UINT flags) {
        RECT r = ScaledRect(where);
        HGDIOBJ old = SelectObject(dc, font);
        const std::wstring wide = Wide(words);
        DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, flags | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, old);
    };
    text(parts.Port, look.Port, DesignFont(PortFontHeight, true), DT_SINGLELINE | DT_VCENTER);
    text(parts.State, look.State, DesignFont(StateFontHeight, true), DT_SINGLELINE | DT_VCENTER);
    text(parts.Detail, look.Detail, DesignFont(DetailFontHeight), DT_WORDBREAK | DT_EDITCONTROL);
    if (look.Bar) {
        const RECT bar = ScaledRect(parts.Bar);
        HBRUSH words = CreateSolidBrush(ColourOf(colours.Words));
        FrameRect(dc, &bar, words);
        RECT inner{bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1};
        FrameRect(dc, &inner, words);
        RECT done{bar.left + 4, bar.top + 4, bar.left + 4 + (bar.right - bar.left - 8) * look.Percent / 100,
                  bar.bottom - 4};
        FillRect(dc, &done, words);
        DeleteObject(words);
    }
    text(parts.NextStep, look.NextStep, DesignFont(DetailFontHeight), DT_WORDBREAK | DT_EDITCONTROL);
    text(parts.Counts, look.Counts, DesignFont(CountsFontHeight, true), DT_SINGLELINE | DT_VCENTER);
    EndPaint(tile, &paint);
}
} // namespace

TStationForm::TStationForm(StationDescription description, StationRunner& runner)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass(ClassName, DefWindowProcW, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
                        LoadIconW(instance, MAKEINTRESOURCEW(IDI_ARMLOADER)));
    RegisterWindowClass(TileClassName, TileProcedure, nullptr);
    const StationLayout layout = StationLayoutFor(description.Ports.size());
    window_ = CreateWindowExW(0, ClassName, L"", Style, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr,
                              nullptr, instance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Procedure));
    SetClientSize(window_, layout.ClientWidth, layout.ClientHeight);

    const DWORD label = SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS;
    name_ = MakeControl(window_, L"STATIC", "", label, layout.Name, -1, DesignFont(NameFontHeight, true));
    image_ = MakeControl(window_, L"STATIC", "", label, layout.Image, -1, DesignFont(HeaderFontHeight));
    variant_ = MakeControl(window_, L"STATIC", "", label, layout.Variant, -1, DesignFont(HeaderFontHeight));
    log_ = MakeControl(window_, L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, layout.Log, -1,
                       DesignFont(HeaderFontHeight));
    for (const DesignRect& place : layout.Tiles) {
        looks_.push_back(std::make_unique<TileLook>());
        HWND tile = MakeControl(window_, TileClassName, "", 0, place, -1, nullptr);
        SetWindowLongPtrW(tile, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(looks_.back().get()));
        tiles_.push_back(tile);
    }
    totals_ =
        MakeControl(window_, L"STATIC", "", label, layout.Totals, -1, DesignFont(TotalsFontHeight, true));
    status_ = MakeControl(window_, L"STATIC", "", label, layout.Status, -1, DesignFont(StatusFontHeight));
    const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
    // Made in tab order: Start, Stop.
    start_ = MakeControl(window_, L"BUTTON", Text(StartCaption), button, layout.Start, StartId,
                         DesignFont(ButtonFontHeight, true));
    stop_ = MakeControl(window_, L"BUTTON", Text(StopCaption), button, layout.Stop, StopId,
                        DesignFont(ButtonFontHeight, true));
    focused_ = start_;
    StationWindowView& view = *this;
    behaviour_ = std::make_unique<StationWindowBehaviour>(view, std::move(description), runner);
    AddKeyboardWindow(window_);
}

TStationForm::~TStationForm()
{
    RemoveKeyboardWindow(window_);
    behaviour_.reset();
    if (IsWindow(window_))
        DestroyWindow(window_);
}

void TStationForm::Show()
{
    behaviour_->FirstShow();
    CentreWindowOver(window_, WorkArea());
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetFocus(focused_);
}

LRESULT CALLBACK TStationForm::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TStationForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT CALLBACK TStationForm::TileProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto* look = reinterpret_cast<const TileLook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_PAINT && look) {
        PaintTile(window, *look);
        return 0;
    }
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TStationForm::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WakeMessage:
        behaviour_->Update();
        return 0;
    case WM_COMMAND:
        Command(LOWORD(wParam));
        return 0;
    case WM_ACTIVATE:
        // The focus leaves with the window and comes back to the same control.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = GetFocus(); focus && IsChild(window_, focus))
                focused_ = focus;
        } else if (!HIWORD(wParam) && IsWindowEnabled(focused_)) {
            SetFocus(focused_);
        }
        return 0;
    case WM_CLOSE:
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

void TStationForm::Command(int id)
{
    switch (id) {
    case IDOK:
        // Enter: the dialog manager names the default button; the focused button is pressed.
        if (HWND focus = GetFocus(); focus == start_ || focus == stop_)
            SendMessageW(focus, BM_CLICK, 0, 0);
        break;
    case StartId:
        behaviour_->StartClicked();
        break;
    case StopId:
        behaviour_->StopClicked();
        break;
    default:
        break;
    }
}

void TStationForm::SetCaption(const std::string& caption) { SetWindowTextW(window_, Wide(caption).c_str()); }

void TStationForm::ShowHeader(const StationHeaderTexts& header)
{
    SetWindowTextW(name_, Wide(header.Name).c_str());
    SetWindowTextW(image_, Wide(header.Image).c_str());
    SetWindowTextW(variant_, Wide(header.Variant).c_str());
    SetWindowTextW(log_, Wide(header.Log).c_str());
}

void TStationForm::ShowTile(std::size_t tile, const TileLook& look)
{
    if (*looks_.at(tile) == look)
        return;
    *looks_[tile] = look;
    SetWindowTextW(tiles_[tile], Wide(look.Port + ": " + look.State).c_str());
    InvalidateRect(tiles_[tile], nullptr, FALSE);
}

void TStationForm::ShowTotals(const std::string& totals) { SetWindowTextW(totals_, Wide(totals).c_str()); }

void TStationForm::ShowStatus(const std::string& status) { SetWindowTextW(status_, Wide(status).c_str()); }

void TStationForm::EnableCommands(bool start, bool stop)
{
    // The focus moves before its control is disabled: a disabled focus takes no keys.
    focused_ = start ? start_ : stop ? stop_ : focused_;
    if (start || stop)
        SetFocus(focused_);
    EnableWindow(start_, start);
    EnableWindow(stop_, stop);
}

void TStationForm::CloseWindow() { PostMessageW(window_, WM_CLOSE, 0, 0); }

void TStationForm::Wake() { PostMessageW(window_, WakeMessage, 0, 0); }

int RunStationWindow(const std::string& jobFile)
{
    return RunStation(jobFile, [](const StationDescription& description, StationRunner& runner) {
        TStationForm form(description, runner);
        form.Show();
        return RunMessageLoop();
    });
}
