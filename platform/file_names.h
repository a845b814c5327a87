#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// File names as the program keeps them are the system's narrow strings: UTF-8 on Linux, the ANSI
// code page on Windows (as GetModuleFileNameA and the command line give them). std::filesystem
// takes a narrow string for UTF-8 on Windows, so every path crosses over through these two.

// A name as the program keeps it, as a path for std::filesystem.
std::filesystem::path SystemPath(const std::string& name);

// The reverse: a path as a name the program keeps, opens and shows.
std::string SystemName(const std::filesystem::path& path);

// A file name as a text shows it: UTF-8 whatever the system's narrow encoding of file names is.
std::string ShownFileName(const std::string& fileName);


// Creates a file that must not exist yet, for writing in binary: nullptr with errno EEXIST when
// it exists, never truncating it (the C library of MinGW ignores fopen's "x").
std::FILE* CreateNewFile(const std::string& name);

// The settings file that belongs to a program file. A Windows program's extension gives way to
// ".ini"; elsewhere ".ini" follows the whole file name, so that a copy named "armloader.old"
// keeps settings of its own.
std::filesystem::path SettingsPathOf(const std::filesystem::path& executable);
