#pragma once

#include "cli/cli_options.h"

#include <ostream>

// --info: what the image FileName holds, at the page size of the chosen variant, on out (as one
// JSON object with --json). An image that cannot be read or has no trailer is shown and gives
// ExitFailed.
int RunInfo(const CliOptions& options, std::ostream& out);
