#pragma once

#include <string>

class TIniFile;

constexpr int MaxPortNumber = 32;

// COM1..COM32 keep their numbers; each names a device of the system. The default table is the
// system's; the settings file's section [Ports] (COMn=/some/path) overrides single numbers.
std::string PortDevicePath(int portNumber);
std::string DefaultPortDevicePath(int portNumber);  // per operating system

void LoadPortPaths(const TIniFile& ini);
void SetPortPath(int portNumber, const std::string& path);
// Forgets every override; without the defaults every number names nothing (tests, demos).
void ResetPortPaths(bool useDefaults);
