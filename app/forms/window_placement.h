#pragma once

// What the settings file needs of a window to keep its placement between runs. The main window
// implements it; the getters report the window as it is after a setter has had its say.
class TWindowPlacement {
public:
    // Window states as the settings file stores them.
    static constexpr int wsNormal = 0;
    static constexpr int wsMinimized = 1;
    static constexpr int wsMaximized = 2;

    virtual ~TWindowPlacement() = default;

    virtual int WindowState() const = 0;
    virtual void SetWindowState(int state) = 0;
    virtual int Left() const = 0;
    virtual void SetLeft(int left) = 0;
    virtual int Top() const = 0;
    virtual void SetTop(int top) = 0;
    // Outer size of the window, frame included.
    virtual int Width() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual int Height() const = 0;
    virtual void SetHeight(int height) = 0;
    // Whether the border lets the user resize the window.
    virtual bool Resizable() const = 0;
};
