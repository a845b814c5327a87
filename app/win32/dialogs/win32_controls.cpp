/*
 * Carries the groundwork of the Win32 dialogs: text conversion, scaling of design pixels, shared
 * fonts, and the creation and placing of windows. One scale factor, read from the screen at its
 * first use, goes into control rectangles, fonts and client sizes, which keeps them in proportion.
 * Screen areas and outer frames are already in screen pixels and are not scaled again.
 */
#include "app/win32/dialogs/win32_controls.h"

#include <climits>
#include <map>
#include <utility>

std::wstring Wide(const std::string& utf8)
{
    // The Windows call counts in int and fails on length zero. Empty, oversized and unconvertible
    // texts come back as an empty string.
    if (utf8.empty() || utf8.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(utf8.size());
    // The first call only measures, the second fills. With the length given, no terminator is
    // counted and embedded nulls survive.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty() || wide.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

int Scaled(int designPixels)
{
    // Read once and kept: a DPI change while the program runs has no effect on the layout. Without
    // a usable value 96 applies, which leaves design pixels as they are.
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int value = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen)
            ReleaseDC(nullptr, screen);
        return value > 0 ? value : 96;
    }();
    // MulDiv rounds to the nearest pixel: at 144 dots per inch 11 becomes 16.5 and so 17.
    return MulDiv(designPixels, dpi, 96);
}

RECT ScaledRect(const DesignRect& rect)
{
    // Width and height are scaled by themselves, not as right and bottom edges, so equal controls
    // stay equal: at 120 dots per inch a width of 10 gives 13 wherever it starts.
    const int left = Scaled(rect.Left);
    const int top = Scaled(rect.Top);
    return {left, top, left + Scaled(rect.Width), top + Scaled(rect.Height)};
}

HFONT DesignFont(int pixelHeight, bool bold)
{
    static std::map<std::pair<int, bool>, HFONT> fonts;
    // A new entry starts as null, and a font that could not be made is tried again at the next
    // call. The handles are shared, so callers must not delete them.
    HFONT& font = fonts[{pixelHeight, bold}];
    // The negative height asks for the character height without the internal leading.
    if (!font)
        font = CreateFontW(-Scaled(pixelHeight), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    return font;
}

HWND MakeControl(HWND parent, const wchar_t* windowClass, const std::string& text, DWORD style,
                 const DesignRect& rect, int id, HFONT font)
{
    const RECT r = ScaledRect(rect);
    // For a child window the menu parameter carries the control's id, which comes back in its
    // notifications.
    HWND control = CreateWindowExW(0, windowClass, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background, HICON icon)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The first registration stays in force with its procedure, background and icon.
    if (GetClassInfoExW(instance, name, &windowClass))
        return;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hIconSm = icon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

void SetClientSize(HWND window, int designWidth, int designHeight)
{
    // The frame grows the rectangle outwards from 0,0, so left and top turn negative and the outer
    // size is the difference of the edges. The styles must be final before this call.
    RECT outer{0, 0, Scaled(designWidth), Scaled(designHeight)};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

DesignRect ScreenArea() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

DesignRect WorkArea()
{
    RECT r{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0))
        return ScreenArea();
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

DesignRect OuterRect(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void CentreWindowOver(HWND window, const DesignRect& area)
{
    // Uses the present outer size, so a window gets its size first and its place afterwards.
    const DesignRect outer = OuterRect(window);
    const DesignPoint at = CentredOver(area, outer.Width, outer.Height);
    SetWindowPos(window, nullptr, at.Left, at.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
