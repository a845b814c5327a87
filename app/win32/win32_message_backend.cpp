#include "app/win32/win32_message_backend.h"

#include "app/win32/progress_form.h"
#include "app/win32/dialogs/win32_controls.h"

namespace {
// A box of a download belongs to the progress window, which stays on top of everything else:
// owned by the main window it would open beneath it.
HWND OwnerOfBox()
{
    if (TProgressForm* progress = CurrentProgressForm(); progress && IsWindowVisible(progress->Handle())) {
        // A box already open over it owns the next one.
        HWND active = GetActiveWindow();
        return active && GetWindow(active, GW_OWNER) == progress->Handle() ? active : progress->Handle();
    }
    return GetActiveWindow();
}
} // namespace

int Win32MessageBackend::Show(MessageKind kind, const std::string& text)
{
    UINT type = MB_OK | MB_ICONERROR;
    if (kind == MessageKind::Information)
        type = MB_OK | MB_ICONINFORMATION;
    else if (kind == MessageKind::Confirmation)
        type = MB_YESNO | MB_ICONQUESTION;
    HWND owner = OwnerOfBox();
    // Topmost like its owner, and in front with the keys.
    if (owner && (GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST))
        type |= MB_TOPMOST;
    const int answer = MessageBoxW(owner, Wide(text).c_str(), Wide(MessageTitle(kind)).c_str(),
                                   type | MB_APPLMODAL | MB_SETFOREGROUND);
    if (kind != MessageKind::Confirmation)
        return 0;
    // IDYES and IDNO are the values mrYes and mrNo stand for.
    return answer == IDYES ? mrYes : mrNo;
}
