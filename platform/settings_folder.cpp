#include "platform/settings_folder.h"

#include "platform/file_names.h"
#include "platform/process.h"

#include <filesystem>

namespace {

// "/usr/bin/" and "/usr/bin" are one folder.
std::filesystem::path Normal(const std::string& folder)
{
    std::filesystem::path path = SystemPath(folder).lexically_normal();
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

std::string ExecutableFolder() { return SystemName(SystemPath(ExecutablePath()).parent_path()); }

} // namespace

bool PortableCopy(const std::string& exeFolder, const SettingsSurroundings& surroundings)
{
    if (!surroundings.InstalledFolder.empty() && Normal(exeFolder) == Normal(surroundings.InstalledFolder))
        return false;
    return surroundings.Writable(exeFolder);
}

std::string SettingsFolder(const std::string& exeFolder, const SettingsSurroundings& surroundings)
{
    if (PortableCopy(exeFolder, surroundings))
        return exeFolder;
    const std::string user = UserSettingsFolder(surroundings);
    // Nowhere else to go: the write then fails and names this folder.
    return user.empty() ? exeFolder : user;
}

std::string OpenDialogFolder(const std::string& exeFolder, const SettingsSurroundings& surroundings)
{
    if (PortableCopy(exeFolder, surroundings))
        return exeFolder;
    const std::string home = UserHomeFolder(surroundings);
    return home.empty() ? exeFolder : home;
}

std::string ProgramSettingsFolder() { return SettingsFolder(ExecutableFolder(), SystemSurroundings()); }

std::string ProgramOpenDialogFolder() { return OpenDialogFolder(ExecutableFolder(), SystemSurroundings()); }
