#pragma once

#include "link/bootloader_commands.h"
#include "link/firmware_image.h"

#include <optional>
#include <string>

// What differs between the type and version a bootloader reported and those of the image's
// trailer, as whole sentences with both numbers; nothing when both match.
std::optional<std::string> TypeVersionDifference(const BootloaderCommands::TypeVersion& device,
                                                 const std::optional<ImageTrailer>& trailer);

// The code of that difference for scripts: no-trailer, type-mismatch (the type, with or without
// the version) or version-mismatch.
const char* MismatchCode(const BootloaderCommands::TypeVersion& device, const std::optional<ImageTrailer>& trailer);

// The closing message of a download with the fuller texts: what the device confirmed. No variant
// reads the flash back.
std::string ConfirmedFinishMessage(const BootloaderVariant& variant);
