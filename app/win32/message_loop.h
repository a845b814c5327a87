#pragma once

#include <windows.h>

// The program's windows whose keys go through the dialog manager, so that Tab, Shift+Tab, Space,
// Enter and Esc work on them as in a dialog.
void AddKeyboardWindow(HWND window);
void RemoveKeyboardWindow(HWND window);

// Hands one message to the dialog manager of its window, or else translates and dispatches it.
void DispatchMessageOf(MSG& message);

// Runs until WM_QUIT; returns its code.
int RunMessageLoop();

// Handles the messages that are waiting, for the waits of a download. A WM_QUIT met here is
// posted again for the main loop.
void ProcessPendingMessages();
