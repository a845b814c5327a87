/*
 * Checks which folder holds the settings and where the open dialog starts, with the environment,
 * the folder's writability and the installed folder supplied by a table instead of the real
 * system. A writable folder that is not the installed one serves for both; otherwise an absolute
 * XDG_CONFIG_HOME, then HOME, decides the settings folder, and HOME the dialog's. The last test
 * runs the real writability check on a temporary folder.
 */
#include "platform/settings_folder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

struct Case {
    const char* what;
    const char* exeFolder;
    bool writable;
    std::map<std::string, std::string> variables;
    // Empty stands for a system without an installed folder; a trailing slash makes no difference.
    const char* installed;
    const char* settings;
    const char* openDialog;
};

// The lambdas copy the variables and the flag, so they do not depend on c staying alive. An unset
// variable reads as an empty string, the same as one set to nothing.
SettingsSurroundings Table(const Case& c)
{
    return {[vars = c.variables](const std::string& name) {
                const auto found = vars.find(name);
                return found == vars.end() ? std::string() : found->second;
            },
            [writable = c.writable](const std::string&) { return writable; }, c.installed};
}

TEST(SettingsFolder, PortableCopyKeepsItsSettingsBesideItselfAndAnInstalledOneInTheUsersFolder)
{
    const std::map<std::string, std::string> home{{"HOME", "/home/tech"}};
    const std::map<std::string, std::string> xdg{{"HOME", "/home/tech"}, {"XDG_CONFIG_HOME", "/cfg"}};
    const Case cases[] = {
        {"writable folder", "/opt/loader", true, xdg, "/usr/bin", "/opt/loader", "/opt/loader"},
        {"read-only, XDG set", "/opt/loader", false, xdg, "/usr/bin", "/cfg/armloader", "/home/tech"},
        {"read-only, XDG unset", "/opt/loader", false, home, "/usr/bin", "/home/tech/.config/armloader",
         "/home/tech"},
        {"read-only, XDG empty",
         "/opt/loader",
         false,
         {{"HOME", "/home/tech"}, {"XDG_CONFIG_HOME", ""}},
         "/usr/bin",
         "/home/tech/.config/armloader",
         "/home/tech"},
        {"read-only, XDG relative (invalid)",
         "/opt/loader",
         false,
         {{"HOME", "/home/tech"}, {"XDG_CONFIG_HOME", "cfg"}},
         "/usr/bin",
         "/home/tech/.config/armloader",
         "/home/tech"},
        // Root may write /usr/bin: the package's copy still is no portable one.
        {"installed folder, writable", "/usr/bin", true, home, "/usr/bin", "/home/tech/.config/armloader",
         "/home/tech"},
        {"installed folder spelt with a slash", "/usr/bin", true, xdg, "/usr/bin/", "/cfg/armloader",
         "/home/tech"},
        {"no installed folder (Windows)", "/usr/bin", true, home, "", "/usr/bin", "/usr/bin"},
        {"read-only, no home at all", "/opt/loader", false, {}, "/usr/bin", "/opt/loader", "/opt/loader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SettingsSurroundings surroundings = Table(c);
        EXPECT_EQ(SettingsFolder(c.exeFolder, surroundings), c.settings);
        EXPECT_EQ(OpenDialogFolder(c.exeFolder, surroundings), c.openDialog);
    }
}

TEST(SettingsFolder, SystemWritabilityTestSeesFoldersThatExist)
{
    TempFolder folder;
    const SettingsSurroundings system = SystemSurroundings();
    EXPECT_TRUE(system.Writable(folder.Path().string()));
    EXPECT_FALSE(system.Writable((folder / "missing").string()));
    WriteFileBytes(folder / "file", "x");
    // A regular file is refused although it exists and was just written: the path must be a
    // folder.
    EXPECT_FALSE(system.Writable((folder / "file").string()));
}

} // namespace
