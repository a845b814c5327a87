/*
 * Measures and cuts UTF-8 text by character, passing over continuation bytes (10xxxxxx).
 */
#include "cli/text_columns.h"

#include <algorithm>

int TextColumns(const std::string& text)
{
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string FitToColumns(const std::string& text, int columns)
{
    int taken = 0;
    // With 2 columns, "abc" is cut where 'c' starts.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] & 0xC0) != 0x80 && taken++ == columns)
            return text.substr(0, i);
    return text;
}
