#pragma once

// Forces "." as the decimal separator and makes the executable's folder the current directory.
// Throws std::filesystem::filesystem_error when the folder cannot be entered.
void EnterExeDir();
