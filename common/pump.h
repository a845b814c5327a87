#pragma once

#include <functional>

// Lets the window system handle pending events during the long waits of the GUI thread.
// Empty by default; the GUI installs QCoreApplication::processEvents.
void SetMessagePump(std::function<void()> pump);
void ProcessMessages();
