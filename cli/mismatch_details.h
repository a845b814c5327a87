#pragma once

#include "cli/cli_options.h"
#include "link/download_outcome.h"
#include "link/firmware_image.h"

#include <optional>
#include <string>

// The numbers behind a mismatch, which pick the right file: the device's and the file's type and
// version (244, 252), or the device's type code and the one required (240). Nothing when the
// device told nothing.
std::optional<std::string> MismatchDetails(const CliOptions& options, const DownloadReport& report,
                                           const FirmwareImage& image);
