#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The rows of a CSV log as the station writes it: CR LF ended, a field in double quotes when it
// holds a comma, a quote or a line break, its quotes doubled.
inline std::vector<std::vector<std::string>> CsvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                fields.back() += text[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.push_back(std::move(fields));
            fields.assign(1, {});
            ++i;
        } else {
            EXPECT_NE(c, '\n') << "a line ends without CR";
            fields.back() += c;
        }
    }
    EXPECT_TRUE(fields.size() == 1 && fields[0].empty()) << "the last row is cut short";
    return rows;
}
