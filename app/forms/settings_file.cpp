/*
 * Opens the settings file and carries a window's placement between it and the window. Both
 * directions use the same five keys in the section the caller names, so a key renamed in one must
 * be renamed in the other.
 */
#include "app/forms/settings_file.h"

#include "platform/settings_folder.h"

#include <utility>

TMIniFile::TMIniFile() : TMIniFile(SettingsFileName()) {}

// The file is created while the base class's argument is evaluated, so it exists before TIniFile
// is constructed with its name.
TMIniFile::TMIniFile(std::string fileName) : TIniFile(SettingsFileCreatedIfMissing(std::move(fileName))) {}

void TMIniFile::ReadPlacement(const std::string& section, TWindowPlacement& window) const
{
    // Each value is applied at once and each test reads the window back, as the window may adjust it.
    const int state = ReadInteger(section, "State", window.WindowState());
    // A stored state outside 0..2, such as 7, is ignored and the window keeps its current one.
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
