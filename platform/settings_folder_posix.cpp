/*
 * Supplies the POSIX side of the folder choice: environment lookup, a folder's writability and the
 * user's folders. SystemSurroundings hands the first two over as functions, and the user folders
 * are then worked out through Variable alone.
 */
#include "platform/settings_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#ifndef ARMLOADER_INSTALLED_BINDIR
#define ARMLOADER_INSTALLED_BINDIR ""
#endif

namespace {

std::string Environment(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    // A variable set to nothing counts as unset.
    if (value && *value)
        return value;
    // A service or a cron job may run without HOME; the account still has one.
    if (name == "HOME")
        if (const passwd* account = getpwuid(geteuid()); account && account->pw_dir)
            return account->pw_dir;
    return {};
}

bool WritableFolder(const std::string& folder)
{
    struct stat st {};
    // Adding a file to a folder takes search permission as well as write permission; AT_EACCESS
    // tests the effective user, the one file creation goes by.
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace

SettingsSurroundings SystemSurroundings()
{
    return {Environment, WritableFolder, ARMLOADER_INSTALLED_BINDIR};
}

std::string UserSettingsFolder(const SettingsSurroundings& surroundings)
{
    // A relative XDG_CONFIG_HOME is invalid and to be ignored.
    std::string base = surroundings.Variable("XDG_CONFIG_HOME");
    if (base.empty() || base.front() != '/') {
        const std::string home = UserHomeFolder(surroundings);
        if (home.empty())
            return {};
        // With HOME=/home/u the result is /home/u/.config/armloader.
        base = home + "/.config";
    }
    return base + "/armloader";
}

std::string UserHomeFolder(const SettingsSurroundings& surroundings) { return surroundings.Variable("HOME"); }
