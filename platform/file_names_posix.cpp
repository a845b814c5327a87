/*
 * Passes names to and from paths unchanged, creates files exclusively and derives the settings
 * file's name.
 */
#include "platform/file_names.h"

// A path's native form is the narrow name itself.
std::filesystem::path SystemPath(const std::string& name) { return std::filesystem::path(name); }

std::string SystemName(const std::filesystem::path& path) { return path.string(); }

std::FILE* CreateNewFile(const std::string& name) { return std::fopen(name.c_str(), "wbx"); }

std::filesystem::path SettingsPathOf(const std::filesystem::path& executable)
{
    std::filesystem::path settings = executable;
    // Appended, not put in place of an extension: "armloader.old" gives "armloader.old.ini".
    settings += ".ini";
    return settings;
}
