#pragma once

#include <string>

// Why the file cannot be opened for reading, in the user's language ("permission denied"); empty
// when it opens. Opens without blocking, so a pipe cannot hang the caller, and reads nothing.
std::string FileReadProblem(const std::string& fileName);
