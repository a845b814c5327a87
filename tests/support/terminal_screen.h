#pragma once

#include <algorithm>
#include <string>
#include <vector>

// The lines a terminal shows of an output: "\r" goes back to the line's start, ESC [K clears to
// its end, "\n" opens the next line; other escapes are left out.
inline std::vector<std::string> TerminalScreen(const std::string& output)
{
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        std::string& line = lines.back();
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\x1b') {
            const std::size_t end = output.find_first_of("ABCDHJKm", i);
            if (end == std::string::npos)
                break;
            if (output[end] == 'K')
                line.resize(std::min(line.size(), column));
            i = end;
        } else {
            if (column < line.size())
                line[column] = c;
            else
                line += c;
            ++column;
        }
    }
    return lines;
}

// Columns a text takes on a terminal: one per UTF-8 character.
inline int TerminalColumnsOf(const std::string& text)
{
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
