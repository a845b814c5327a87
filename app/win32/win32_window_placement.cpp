#include "app/win32/win32_window_placement.h"

namespace {
WINDOWPLACEMENT PlacementOf(HWND window)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(window, &placement);
    return placement;
}
} // namespace

int Win32WindowPlacement::WindowState() const
{
    if (!IsWindowVisible(window_))
        return pendingState_;
    if (IsIconic(window_))
        return wsMinimized;
    return IsZoomed(window_) ? wsMaximized : wsNormal;
}

void Win32WindowPlacement::SetWindowState(int state)
{
    if (!IsWindowVisible(window_)) {
        pendingState_ = state;
        return;
    }
    ShowWindow(window_, state == wsMinimized ? SW_MINIMIZE : state == wsMaximized ? SW_MAXIMIZE : SW_RESTORE);
}

void Win32WindowPlacement::ShowFirst()
{
    firstNormal_ = Normal();
    keepNormal_ = pendingState_ != wsNormal;
    ShowWindow(window_, pendingState_ == wsMinimized   ? SW_SHOWMINIMIZED
                        : pendingState_ == wsMaximized ? SW_SHOWMAXIMIZED
                                                       : SW_SHOWNORMAL);
    Resized(IsIconic(window_) ? SIZE_MINIMIZED : SIZE_RESTORED);
}

void Win32WindowPlacement::Resized(WPARAM kind)
{
    if (kind == SIZE_RESTORED && IsWindowVisible(window_) && !IsIconic(window_) && !IsZoomed(window_))
        keepNormal_ = false;
    if (!keepNormal_ || applying_ || (!IsIconic(window_) && !IsZoomed(window_)))
        return;
    applying_ = true;
    SetNormal(firstNormal_);
    applying_ = false;
}

// The normal placement is kept in workspace coordinates, which start beside a task bar at the
// top or left: the settings keep screen coordinates.
RECT Win32WindowPlacement::Normal() const
{
    if (!IsWindowVisible(window_) || (!IsIconic(window_) && !IsZoomed(window_))) {
        RECT r{};
        GetWindowRect(window_, &r);
        return r;
    }
    RECT r = PlacementOf(window_).rcNormalPosition;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    OffsetRect(&r, work.left, work.top);
    return r;
}

void Win32WindowPlacement::SetNormal(const RECT& normal)
{
    if (!IsWindowVisible(window_) || (!IsIconic(window_) && !IsZoomed(window_))) {
        SetWindowPos(window_, nullptr, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    WINDOWPLACEMENT placement = PlacementOf(window_);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    placement.rcNormalPosition = normal;
    OffsetRect(&placement.rcNormalPosition, -work.left, -work.top);
    placement.showCmd = IsIconic(window_) ? SW_SHOWMINNOACTIVE : SW_SHOWMAXIMIZED;
    placement.flags = 0;
    SetWindowPlacement(window_, &placement);
}

void Win32WindowPlacement::SetLeft(int left)
{
    RECT r = Normal();
    OffsetRect(&r, left - r.left, 0);
    SetNormal(r);
}

void Win32WindowPlacement::SetTop(int top)
{
    RECT r = Normal();
    OffsetRect(&r, 0, top - r.top);
    SetNormal(r);
}

void Win32WindowPlacement::SetWidth(int width)
{
    RECT r = Normal();
    r.right = r.left + width;
    SetNormal(r);
}

void Win32WindowPlacement::SetHeight(int height)
{
    RECT r = Normal();
    r.bottom = r.top + height;
    SetNormal(r);
}

bool Win32WindowPlacement::Resizable() const { return (GetWindowLongPtrW(window_, GWL_STYLE) & WS_THICKFRAME) != 0; }
