#pragma once

#include <optional>
#include <string>
#include <vector>

// What the window program prints instead of opening its window, for the arguments after its own
// name: the help for -h or --help, the version for --version; nothing for anything else.
std::optional<std::string> WindowProgramHelp(const std::vector<std::string>& arguments);
