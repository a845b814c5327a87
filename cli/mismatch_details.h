#pragma once

#include "cli/cli_options.h"
#include "link/download_outcome.h"

#include <optional>
#include <string>

// The numbers behind a mismatch where the device reports a type code, which pick the right file:
// that code and the one required. Nothing elsewhere (where the trailer is compared, the download's own message names
// the device's and the file's type and version) and when the device told nothing.
std::optional<std::string> MismatchDetails(const CliOptions& options, const DownloadReport& report);
