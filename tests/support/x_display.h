#pragma once

#include "tests/support/child_process.h"

#include <chrono>
#include <memory>
#include <string>

// A virtual X display of its own (Xvfb, 1024 x 768 unless told) with a real window manager
// (openbox) on it, for the windows of both front ends; both end with the object.
class XDisplay {
public:
    explicit XDisplay(int width = Width, int height = Height);

    // Why there is no display (Xvfb or openbox missing or not starting); empty when it is up.
    const std::string& Unusable() const { return unusable_; }
    // ":N", for DISPLAY.
    const std::string& Name() const { return name_; }

    // What a client of this display is started with: DISPLAY, HOME and PATH.
    std::vector<std::string> ClientEnvironment() const;
    // An X client of this machine (xdotool, xprop, xwd) on the display; its output.
    ChildResult Run(const std::vector<std::string>& args, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Waits until a window of this title is on the display; false when none came within the limit.
    bool WaitForWindow(const std::string& title, std::chrono::milliseconds limit) const;
    // Activates the window of this title and types keys into it, as xdotool names them ("Tab",
    // "space", "Return"); false when there is no such window.
    bool Keys(const std::string& title, const std::vector<std::string>& keys) const;
    // Waits until the window manager has handled what its clients had sent it before the call;
    // false when it has not within the limit.
    bool WaitForManager(std::chrono::milliseconds limit) const;

    static constexpr int Width = 1024;
    static constexpr int Height = 768;

private:
    std::string unusable_;
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
};
