#pragma once

#include <optional>
#include <string>
#include <vector>

// The job file that the window program's arguments name, made absolute: `--job FILE` (or
// `--job=FILE`), or a `.armjob` file as its one argument, as a double-click on one passes it.
// Nothing when they name none: the main window opens.
std::optional<std::string> StationJobOf(const std::vector<std::string>& arguments);
