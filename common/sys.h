#pragma once

// Small system helpers.

// Forces "." as the decimal separator and makes the executable's folder the current directory.
// Throws std::filesystem::filesystem_error when the folder cannot be entered.
void EnterExeDir();

// Real-time priority for the RS-485 send window. One saved pair: the calls do not nest.
void RaisePriority();
void RestorePriority();
