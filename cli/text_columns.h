#pragma once

#include <string>

// Columns a text takes on a terminal: one per character, whatever bytes UTF-8 gives it.
int TextColumns(const std::string& text);

// The text cut to a number of columns, never inside a character.
std::string FitToColumns(const std::string& text, int columns);
