/*
 * Shows a message as a modal box whose icon and buttons follow its kind, and maps the answer.
 */
#include "app/win32/win32_message_backend.h"

#include "app/win32/dialogs/win32_controls.h"

int Win32MessageBackend::Show(MessageKind kind, const std::string& text)
{
    UINT type = MB_OK | MB_ICONERROR;
    if (kind == MessageKind::Information)
        type = MB_OK | MB_ICONINFORMATION;
    else if (kind == MessageKind::Confirmation)
        type = MB_YESNO | MB_ICONQUESTION;
    const int answer = MessageBoxW(GetActiveWindow(), Wide(text).c_str(), Wide(MessageTitle(kind)).c_str(),
                                   type | MB_APPLMODAL);
    // Only a confirmation offers a choice; the other kinds return 0 however the box was closed.
    if (kind != MessageKind::Confirmation)
        return 0;
    // IDYES and IDNO are the values mrYes and mrNo stand for.
    return answer == IDYES ? mrYes : mrNo;
}
