#pragma once

#include <functional>
#include <string>

// A line of the main window that holds a path (UTF-8): the text before it, the path and the text
// after it. Shown whole on hover.
struct PathLine {
    std::string Before;
    std::string Path;
    std::string After;

    std::string Whole() const { return Before + Path + After; }
};

// A catalogue text whose {path} was filled with PathMarker, cut around it, with the path in its place.
PathLine PathLineOf(const std::string& textWithMarker, std::string path);
// What stands for {path} in the text handed to PathLineOf.
inline constexpr const char* PathMarker = "\x1F";

// The line as it fits where `fits` says: whole when it can; otherwise the path loses characters
// from the middle of its folder, marked with an ellipsis, so that its last part (the file name)
// shows whole. Only a name wider than the whole line is cut itself, in its middle.
std::string FittedLine(const PathLine& line, const std::function<bool(const std::string&)>& fits);
