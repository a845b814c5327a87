#include "app/win32/main_form.h"
#include "app/win32/message_loop.h"
#include "app/win32/win32_message_backend.h"
#include "common/messages.h"
#include "common/pump.h"
#include "link/dialogs/win32/win32_port_dialogs.h"
#include "link/rs_link.h"
#include "platform/component.h"

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    Win32MessageBackend messages;
    SetMessageBackend(&messages);
    InstallWin32PortDialogs();
    // The long waits of a download keep the windows alive through this.
    SetMessagePump(ProcessPendingMessages);

    const int result = RunMainForm();

    // The application object owns the link: destroying it closes the port.
    Application().DestroyComponents();
    LinkDevice = nullptr;
    SetMessagePump({});
    SetMessageBackend(nullptr);
    return result;
}
