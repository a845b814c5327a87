#include "platform/settings_folder.h"

#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::string Environment(const std::string& name)
{
    std::vector<char> value(MAX_PATH);
    for (;;) {
        const DWORD n = GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0)
            break;
        if (n < value.size())
            return std::string(value.data(), n);
        value.resize(n);
    }
    // The shell knows the folders even where the variables were cleared.
    const int folder = name == "APPDATA" ? CSIDL_APPDATA : name == "USERPROFILE" ? CSIDL_PROFILE : -1;
    char path[MAX_PATH] = {};
    if (folder >= 0 && SHGetFolderPathA(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK)
        return path;
    return {};
}

// Access rights on Windows are lists that no mode bits summarise: try a file that goes away
// with its handle.
bool WritableFolder(const std::string& folder)
{
    const std::string probe = folder + "\\armloader-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    const HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace

// A zip unpacks anywhere: no folder is the installed one.
SettingsSurroundings SystemSurroundings() { return {Environment, WritableFolder, {}}; }

std::string UserSettingsFolder(const SettingsSurroundings& surroundings)
{
    const std::string base = surroundings.Variable("APPDATA");
    return base.empty() ? std::string() : base + "\\armloader";
}

std::string UserHomeFolder(const SettingsSurroundings& surroundings)
{
    return surroundings.Variable("USERPROFILE");
}
