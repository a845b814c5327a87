/*
 * Fetches the thread's messages and offers those of registered windows to the dialog manager
 * before normal dispatch. The main loop and the short drain during waits share DispatchMessageOf,
 * so keys act alike in both.
 */
#include "app/win32/message_loop.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<HWND>& KeyboardWindows()
{
    static std::vector<HWND> windows;
    return windows;
}
} // namespace

void AddKeyboardWindow(HWND window) { KeyboardWindows().push_back(window); }

void RemoveKeyboardWindow(HWND window) { std::erase(KeyboardWindows(), window); }

void DispatchMessageOf(MSG& message)
{
    // Messages posted to the thread have no window and skip the dialog manager.
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    const auto& windows = KeyboardWindows();
    // IsDialogMessageW dispatches what it accepts; dispatching again would handle the message
    // twice.
    if (root && std::find(windows.begin(), windows.end(), root) != windows.end() && IsDialogMessageW(root, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int RunMessageLoop()
{
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageOf(message);
    return static_cast<int>(message.wParam);
}

void ProcessPendingMessages()
{
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Returning at once matters: the next PeekMessageW would fetch this same message
            // again, without end.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        DispatchMessageOf(message);
    }
}
