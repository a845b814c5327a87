#include "app/forms/application_run.h"
#include "app/win32/main_form.h"
#include "app/win32/message_loop.h"
#include "app/win32/win32_message_backend.h"
#include "app/win32/dialogs/win32_port_dialogs.h"

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    Win32MessageBackend messages;
    InstallWin32PortDialogs();
    return RunApplication(messages, ProcessPendingMessages, [] { return RunMainForm(); });
}
