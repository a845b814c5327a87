#pragma once

#include "common/text.h"

#include <functional>
#include <string>

// Where the program keeps its settings and where its open dialog starts. A copy whose folder it
// may write is portable and keeps both beside itself; an installed copy (read-only folder, or the
// package's own bin folder, which root could write) uses the user's folders.

// What the choice looks at: the system's by default, a table's in tests.
struct SettingsSurroundings {
    std::function<std::string(const std::string& name)> Variable; // empty when unset
    std::function<bool(const std::string& folder)> Writable;
    std::string InstalledFolder; // the package's bin folder; empty where there is none
};

// The running system's: its environment, its writability test and its install folder.
SettingsSurroundings SystemSurroundings();

bool PortableCopy(const std::string& exeFolder, const SettingsSurroundings& surroundings);
// Beside the executable for a portable copy, else the user's configuration folder.
std::string SettingsFolder(const std::string& exeFolder, const SettingsSurroundings& surroundings);
// Beside the executable for a portable copy, else the user's home.
std::string OpenDialogFolder(const std::string& exeFolder, const SettingsSurroundings& surroundings);

// Per operating system: $XDG_CONFIG_HOME/armloader (default ~/.config/armloader) on POSIX,
// %APPDATA%\armloader on Windows.
std::string UserSettingsFolder(const SettingsSurroundings& surroundings);
// $HOME on POSIX, %USERPROFILE% on Windows.
std::string UserHomeFolder(const SettingsSurroundings& surroundings);

// The same for the running executable and the system.
std::string ProgramSettingsFolder();
std::string ProgramOpenDialogFolder();

// The settings file's name, its folder left as it is; empty when the program's own file is unknown.
std::string ProgramSettingsFile();
// The settings file: named after the executable (SettingsPathOf), beside it for a portable copy,
// else in the user's configuration folder (made when missing).
std::string SettingsFileName();
// Creates the settings file as one blank line (20 0D 0A) when it is missing and returns its name;
// raises std::filesystem::filesystem_error when that fails. An existing file is never replaced.
std::string SettingsFileCreatedIfMissing(std::string fileName);

// Told once, at start, for a settings file that exists but cannot be read; {file} is its name.
constexpr TextKey UnreadableSettingsFormat = TextKey("platform.settings.unreadable");
