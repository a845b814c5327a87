#pragma once

#include <functional>

class MessageBackend;

// The window program's life, the same for every toolkit: the message boxes and the message pump
// of the toolkit are installed, the main window runs, and at the end the application object
// destroys what it owns (the link, which closes its port) before the hooks are taken away.
int RunApplication(MessageBackend& messages, std::function<void()> pump, const std::function<int()>& runMainForm);
