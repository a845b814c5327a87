#pragma once

#include "cli/cli_options.h"
#include "link/firmware_image.h"

#include <optional>

class LinkSession;

// Reads and checks the image before the port is opened and the user is asked to power the
// device: a regular, readable file that is no compiler's output (HEX, S-records, ELF), with at
// least one whole page (so a trailer too) and no program past its last whole page, and a job's
// image the one it locks (whenever it is read, so a line stops at one changed). Shows why not
// and gives nothing when it cannot be loaded.
std::optional<FirmwareImage> CheckedImage(const CliOptions& options, LinkSession& session);
