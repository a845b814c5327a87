#pragma once

#include "app/forms/window_placement.h"
#include "platform/ini_file.h"

#include <string>

// The program's settings file. Construction creates the file as one blank line (20 0D 0A) when it
// is missing, and raises std::filesystem::filesystem_error when that fails.
class TMIniFile : public TIniFile {
public:
    TMIniFile();
    // The same on another path, for a settings file that lives elsewhere.
    explicit TMIniFile(std::string fileName);

    // Applies State, then, unless maximised, Left and Top (negative -> 0), then, only for a
    // resizable window, Width and Height (negative -> 100). Each value defaults to the window's own.
    void ReadPlacement(const std::string& section, TWindowPlacement& window) const;
    // Writes State, Left, Top, Width and Height, whatever the state and border.
    void WritePlacement(const std::string& section, const TWindowPlacement& window);
};
