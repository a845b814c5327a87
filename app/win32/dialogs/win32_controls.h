#pragma once

#include "common/window_geometry.h"

#include <windows.h>

#include <string>

// Texts are UTF-8 inside the program and UTF-16 for every Windows call.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// Design pixels at 96 dots per inch to the screen's: the layout scales with the system DPI.
int Scaled(int designPixels);
RECT ScaledRect(const DesignRect& rect);

// The design font, "MS Sans Serif" of the given pixel height (height -11 is 11 pixels), made once
// per height and weight and kept for the program's life.
HFONT DesignFont(int pixelHeight, bool bold = false);

// A child control at its design rectangle, in the design font.
HWND MakeControl(HWND parent, const wchar_t* windowClass, const std::string& text, DWORD style,
                 const DesignRect& rect, int id, HFONT font);

// Registers a window class of the program once; later calls with its name do nothing.
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background, HICON icon = nullptr);

// Gives a window the client size of its design; its frame follows from its styles.
void SetClientSize(HWND window, int designWidth, int designHeight);

// The whole primary screen and its work area (without the task bar).
DesignRect ScreenArea();
DesignRect WorkArea();
DesignRect OuterRect(HWND window);

// Moves a window so that its outer frame is centred over `area`, never off the top left.
void CentreWindowOver(HWND window, const DesignRect& area);
