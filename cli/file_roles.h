#pragma once

#include "cli/cli_options.h"

#include <optional>
#include <string>

// The image, the log and the trace are three files: a log written into the image, or a trace
// that replaces the log, destroys what the station is trusted with. The message naming both
// options when two of them reach one file (through links too); nothing when they all differ.
std::optional<std::string> SharedFileProblem(const CliOptions& options);

// Whether two names reach one file: files that exist by identity (through links too), a name that
// reaches none yet by its path.
bool SameFile(const std::string& a, const std::string& b);
