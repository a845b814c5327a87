/*
 * Reads and changes a window's normal frame in screen coordinates, whatever state the window is
 * in. The setters for one side take the whole frame from Normal, alter it and hand it back to
 * SetNormal, so these two must convert coordinates in opposite ways. Until the window is visible a
 * requested state only waits in pendingState_; ShowFirst applies it, and Resized then puts the
 * first frame back until the window has been restored once.
 */
#include "app/win32/win32_window_placement.h"

#include "app/win32/dialogs/win32_controls.h"

namespace {
WINDOWPLACEMENT PlacementOf(HWND window)
{
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement needs the length filled in before the call.
    placement.length = sizeof(placement);
    GetWindowPlacement(window, &placement);
    return placement;
}
} // namespace

// A hidden window has no minimised or maximised place yet: its frame is its normal place.
bool Win32WindowPlacement::FrameIsNormal() const
{
    return !IsWindowVisible(window_) || (!IsIconic(window_) && !IsZoomed(window_));
}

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
    // Read before ShowWindow, while the hidden window's frame still is its normal place.
    firstNormal_ = Normal();
    keepNormal_ = pendingState_ != wsNormal;
    ShowWindow(window_, pendingState_ == wsMinimized   ? SW_SHOWMINIMIZED
                        : pendingState_ == wsMaximized ? SW_SHOWMAXIMIZED
                                                       : SW_SHOWNORMAL);
    // A maximised window passes SIZE_RESTORED here too; the IsZoomed test in Resized stops that
    // from ending the guard.
    Resized(IsIconic(window_) ? SIZE_MINIMIZED : SIZE_RESTORED);
}

void Win32WindowPlacement::Resized(WPARAM kind)
{
    if (kind == SIZE_RESTORED && IsWindowVisible(window_) && !IsIconic(window_) && !IsZoomed(window_))
        keepNormal_ = false;
    if (!keepNormal_ || applying_ || (!IsIconic(window_) && !IsZoomed(window_)))
        return;
    // SetNormal can itself cause a WM_SIZE that leads back here; the flag breaks that loop.
    applying_ = true;
    SetNormal(firstNormal_);
    applying_ = false;
}

// The normal placement is kept in workspace coordinates, which start beside a task bar at the
// top or left: the settings keep screen coordinates.
RECT Win32WindowPlacement::Normal() const
{
    if (FrameIsNormal()) {
        RECT r{};
        GetWindowRect(window_, &r);
        return r;
    }
    RECT r = PlacementOf(window_).rcNormalPosition;
    const DesignRect work = WorkArea();
    // With a 40 pixel task bar at the top, a stored top of 100 is 140 on the screen.
    OffsetRect(&r, work.Left, work.Top);
    return r;
}

void Win32WindowPlacement::SetNormal(const RECT& normal)
{
    if (FrameIsNormal()) {
        SetWindowPos(window_, nullptr, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    WINDOWPLACEMENT placement = PlacementOf(window_);
    const DesignRect work = WorkArea();
    placement.rcNormalPosition = normal;
    OffsetRect(&placement.rcNormalPosition, -work.Left, -work.Top);
    // SetWindowPlacement applies a show state as well, so the present one is repeated to keep the
    // window minimised or maximised.
    placement.showCmd = IsIconic(window_) ? SW_SHOWMINNOACTIVE : SW_SHOWMAXIMIZED;
    placement.flags = 0;
    SetWindowPlacement(window_, &placement);
}

void Win32WindowPlacement::SetLeft(int left)
{
    RECT r = Normal();
    // Both edges move, so the width stays: 100 to 500 with a new left of 150 becomes 150 to 550.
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
