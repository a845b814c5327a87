#pragma once

#include <filesystem>
#include <string>

// Writes that must survive a power cut once they have returned: the settings file is replaced
// through a new file renamed over it, and a rename whose data is still in the cache can leave an
// empty file after the cut.

// Makes or truncates the file, writes text as its whole content and returns once the data is on
// the disk; false on any failure.
bool WriteFileDurably(const std::filesystem::path& file, const std::string& text);

// Renames from over to and returns once the folder's changed entry is on the disk; false when
// the rename fails.
bool RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes text into a new file beside target and renames it over target once it is on the disk:
// an interrupted run or a power cut leaves target as it was or whole. False, with no file left
// behind, on any failure.
bool ReplaceFileDurably(const std::filesystem::path& target, const std::string& text);
