#include "app/core/settings_file.h"

#include "platform/file_names.h"
#include "platform/process.h"
#include "platform/settings_folder.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

const char* const UnreadableSettingsFormat =
    "Файл настроек %s не читается. Программа работает с настройками по умолчанию и не будет "
    "его перезаписывать.";

namespace {

[[noreturn]] void FailToCreate(const std::string& what, const std::string& fileName, int error)
{
    throw std::filesystem::filesystem_error(what, SystemPath(fileName),
                                            std::error_code(error, std::generic_category()));
}

// A missing settings file starts as one blank line; the sections follow it as they are written.
std::string CreatedIfMissing(std::string fileName)
{
    // Created only if nobody has: an existing file is never replaced.
    std::FILE* file = CreateNewFile(fileName);
    if (!file) {
        if (errno == EEXIST)
            return fileName;
        FailToCreate("Cannot create the settings file", fileName, errno);
    }
    const bool written = std::fputs(" \r\n", file) >= 0;
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) {
        const int error = written ? errno : writeError;
        std::remove(fileName.c_str());
        FailToCreate("Cannot write the settings file", fileName, error);
    }
    return fileName;
}

}  // namespace

std::string SettingsFileName()
{
    const std::filesystem::path exe = SystemPath(ExecutablePath());
    if (exe.empty())
        FailToCreate("Cannot find the program's own file", "", ENOENT);
    const std::filesystem::path name = SettingsPathOf(exe).filename();
    const std::filesystem::path folder =
        SystemPath(SettingsFolder(SystemName(exe.parent_path()), SystemSurroundings()));
    // The user's folder may not exist yet; if it cannot be made, creating the file names the error.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return SystemName(folder / name);
}

TMIniFile::TMIniFile() : TMIniFile(SettingsFileName()) {}

TMIniFile::TMIniFile(std::string fileName) : TIniFile(CreatedIfMissing(std::move(fileName))) {}

void TMIniFile::ReadPlacement(const std::string& section, TWindowPlacement& window) const
{
    // Each value is applied at once and each test reads the window back, as the window may adjust it.
    const int state = ReadInteger(section, "State", window.WindowState());
    if (state >= TWindowPlacement::wsNormal && state <= TWindowPlacement::wsMaximized)
        window.SetWindowState(state);
    if (window.WindowState() == TWindowPlacement::wsMaximized)
        return;
    window.SetLeft(ReadInteger(section, "Left", window.Left()));
    if (window.Left() < 0)
        window.SetLeft(0);
    window.SetTop(ReadInteger(section, "Top", window.Top()));
    if (window.Top() < 0)
        window.SetTop(0);
    if (!window.Resizable())
        return;
    window.SetWidth(ReadInteger(section, "Width", window.Width()));
    if (window.Width() < 0)
        window.SetWidth(100);
    window.SetHeight(ReadInteger(section, "Height", window.Height()));
    if (window.Height() < 0)
        window.SetHeight(100);
}

void TMIniFile::WritePlacement(const std::string& section, const TWindowPlacement& window)
{
    WriteInteger(section, "State", window.WindowState());
    WriteInteger(section, "Left", window.Left());
    WriteInteger(section, "Top", window.Top());
    WriteInteger(section, "Width", window.Width());
    WriteInteger(section, "Height", window.Height());
}
