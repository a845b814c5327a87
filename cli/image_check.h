#pragma once

#include "cli/cli_options.h"
#include "link/firmware_image.h"

#include <optional>

// Reads and checks the image before the port is opened and the user is asked to power the
// device: a regular, readable file with at least one whole page (so a trailer too). Shows why not
// and gives nothing when it cannot be loaded.
std::optional<FirmwareImage> CheckedImage(const CliOptions& options);
