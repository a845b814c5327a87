#pragma once

#include "app/forms/window_placement.h"

#include <windows.h>

// A top-level Win32 window as the settings file sees it: the state, and the outer frame of its
// normal placement. Before the window is first shown the state waits to be shown with it;
// afterwards moving the normal placement leaves a minimised or maximised window so.
class Win32WindowPlacement : public TWindowPlacement {
public:
    explicit Win32WindowPlacement(HWND window) : window_(window) {}

    int WindowState() const override;
    void SetWindowState(int state) override;
    int Left() const override { return Normal().left; }
    void SetLeft(int left) override;
    int Top() const override { return Normal().top; }
    void SetTop(int top) override;
    int Width() const override { return Normal().right - Normal().left; }
    void SetWidth(int width) override;
    int Height() const override { return Normal().bottom - Normal().top; }
    void SetHeight(int height) override;
    bool Resizable() const override;

    // The first show, in the state read from the settings. A window first shown minimised or
    // maximised keeps the place it had before as its normal one.
    void ShowFirst();
    // WM_SIZE: under a window manager the minimising or maximising of the first show is confirmed
    // later, and Windows then takes the minimised or maximised rectangle for the normal one.
    void Resized(WPARAM kind);

private:
    bool FrameIsNormal() const;
    RECT Normal() const;
    void SetNormal(const RECT& normal);

    HWND window_;
    int pendingState_ = wsNormal;
    bool keepNormal_ = false; // until the window has been restored once
    bool applying_ = false;
    RECT firstNormal_{};
};
