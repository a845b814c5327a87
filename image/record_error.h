#pragma once

#include "common/text.h"

#include <cstddef>
#include <stdexcept>
#include <string>

// An input file for an image that cannot be used; the message is for the user and, for the text
// formats, starts with the number of the line at fault (from 1; 0 when no line is to blame).
class RecordError : public std::runtime_error {
public:
    RecordError(std::size_t line, const std::string& what)
        : std::runtime_error(line ? Text("image.line", {{"line", line}, {"reason", what}}) : what), line_(line)
    {
    }
    std::size_t Line() const { return line_; }

private:
    std::size_t line_;
};
