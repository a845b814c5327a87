/*
 * Decides between the executable's own folder and the user's folders, and creates the settings
 * file there. PortableCopy makes that choice for both the settings folder and the open dialog's
 * folder; its facts come in through SettingsSurroundings, so the decision itself asks the system
 * nothing. SettingsFileName builds on ProgramSettingsFile and makes the folder, which has to exist
 * before SettingsFileCreatedIfMissing can put a file in it.
 */
#include "platform/settings_folder.h"

#include "common/text.h"
#include "platform/file_names.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// "/usr/bin/" and "/usr/bin" are one folder.
std::filesystem::path Normal(const std::string& folder)
{
    std::filesystem::path path = SystemPath(folder).lexically_normal();
    // A normalised path keeps its trailing slash and then has no file name: "/usr/bin/" becomes
    // "/usr/bin" here. The root has no relative part and stays as it is.
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

std::string ExecutableFolder() { return SystemName(SystemPath(ExecutablePath()).parent_path()); }

} // namespace

bool PortableCopy(const std::string& exeFolder, const SettingsSurroundings& surroundings)
{
    // An empty InstalledFolder skips the comparison, leaving the write test alone to decide.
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

namespace {

[[noreturn]] void FailToCreate(const std::string& what, const std::string& fileName, int error)
{
    throw std::filesystem::filesystem_error(what, SystemPath(fileName),
                                            std::error_code(error, std::generic_category()));
}

}  // namespace

std::string SettingsFileCreatedIfMissing(std::string fileName)
{
    // Created only if nobody has: an existing file is never replaced.
    std::FILE* file = CreateNewFile(fileName);
    if (!file) {
        if (errno == EEXIST)
            return fileName;
        FailToCreate(Text("platform.settings.cannot-create"), fileName, errno);
    }
    const bool written = std::fputs(" \r\n", file) >= 0;
    // Kept before fclose, which may set errno itself.
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) {
        // A failed write is reported ahead of a failed close; errno belongs to the close only when
        // the write went well.
        const int error = written ? errno : writeError;
        // A file left behind half written would meet the next call as EEXIST and pass for a
        // finished one.
        std::remove(fileName.c_str());
        FailToCreate(Text("platform.settings.cannot-write"), fileName, error);
    }
    return fileName;
}

std::string ProgramSettingsFile()
{
    const std::filesystem::path exe = SystemPath(ExecutablePath());
    if (exe.empty())
        return {};
    return SystemName(SystemPath(SettingsFolder(SystemName(exe.parent_path()), SystemSurroundings())) /
                      SettingsPathOf(exe).filename());
}

std::string SettingsFileName()
{
    const std::string name = ProgramSettingsFile();
    if (name.empty())
        FailToCreate(Text("platform.settings.no-program-file"), "", ENOENT);
    // The user's folder may not exist yet; if it cannot be made, creating the file names the error.
    std::error_code ignored;
    std::filesystem::create_directories(SystemPath(name).parent_path(), ignored);
    return name;
}
