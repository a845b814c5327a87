#pragma once

#include "cli/cli_options.h"
#include "link/firmware_image.h"

#include <cstddef>
#include <optional>

// The page size that the chosen bootloader writes, as far as it is known before the device has
// answered: for 240 the page of the required type code, or else the smallest of any type.
std::size_t PageSizeBeforeAnswer(const CliOptions& options);

// Reads and checks the image before the port is opened and the user is asked to power the
// device: a regular, readable file with at least one whole page (so a trailer too). Shows why not
// and gives nothing when it cannot be loaded.
std::optional<FirmwareImage> CheckedImage(const CliOptions& options);
