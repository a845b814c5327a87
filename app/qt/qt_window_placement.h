#pragma once

#include "app/forms/window_placement.h"

class QWidget;

// A top-level Qt window as the settings file sees it: position and size of the outer frame.
class QtWindowPlacement : public TWindowPlacement {
public:
    explicit QtWindowPlacement(QWidget& window) : window_(window) {}

    int WindowState() const override;
    void SetWindowState(int state) override;
    int Left() const override;
    void SetLeft(int left) override;
    int Top() const override;
    void SetTop(int top) override;
    int Width() const override;
    void SetWidth(int width) override;
    int Height() const override;
    void SetHeight(int height) override;
    bool Resizable() const override;

    // A state set while the window was being shown reaches X as the normal one: asked for again
    // once the window manager has the window.
    void ReassertState();

private:
    QWidget& window_;
};
