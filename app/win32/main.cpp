#include "app/forms/application_run.h"
#include "app/forms/station_arguments.h"
#include "app/win32/main_form.h"
#include "app/win32/message_loop.h"
#include "app/win32/station_window.h"
#include "app/win32/win32_message_backend.h"
#include "app/win32/dialogs/win32_port_dialogs.h"
#include "platform/file_names.h"
#include "platform/settings_folder.h"
#include "platform/user_language.h"

#include <commctrl.h>
#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
// The wide command line, so that a name in any script reaches the program whole.
std::vector<std::string> Arguments()
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program's own name; a failed split leaves wide null and gives no
    // arguments.
    for (int i = 1; wide && i < count; ++i)
        arguments.push_back(SystemName(std::filesystem::path(wide[i])));
    // CommandLineToArgvW returns one block, strings included, so a single LocalFree releases it
    // all.
    LocalFree(wide);
    return arguments;
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    UseProgramLanguage(ProgramSettingsFile());
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    Win32MessageBackend messages;
    Win32PortDialogs dialogs;
    if (const auto job = StationJobOf(Arguments()))
        return RunApplication(messages, ProcessPendingMessages, [&job] { return RunStationWindow(*job); });
    MainFormOptions options = MainFormOptionsFromArguments(Arguments());
    options.Dialogs = &dialogs;
    return RunApplication(messages, ProcessPendingMessages, [&options] { return RunMainForm(options); });
}
