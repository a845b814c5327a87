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
