#pragma once

#include <string>

class TIniFile;

constexpr int MaxPortNumber = 32;

// COM1..COM32 keep their numbers; each names a device of the system. The default table is the
// system's; the settings file's section [Ports] (COMn=/some/path) overrides single numbers.
std::string PortDevicePath(int portNumber);
std::string DefaultPortDevicePath(int portNumber);  // per operating system

// Windows reaches COM10 and above only through the device namespace: a bare "COMn" (any case)
// becomes "\\.\COMn"; every other name stays as it is.
std::string DeviceNamespaceName(const std::string& name);

// A port's path as a user of the system knows it: without the device namespace prefix of Windows,
// so that "\\?\COM3" shows as COM3. Every other path stays as it is.
std::string ShownPortPath(const std::string& path);

void LoadPortPaths(const TIniFile& ini);
void SetPortPath(int portNumber, const std::string& path);
// Forgets every override; without the defaults every number names nothing (tests, demos).
void ResetPortPaths(bool useDefaults);
