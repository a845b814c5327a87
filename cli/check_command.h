#pragma once

#include "cli/board_progress.h"
#include "cli/cli_options.h"
#include "cli/run_events.h"
#include "link/firmware_image.h"

#include <ostream>

class TZr_RS;

// --check: waits for the chosen bootloader as its download does, then compares the device with
// the image (type and version where the image has a trailer; where the device reports a type code,
// the code, the size limit and the pages of that type) and sends nothing that writes or erases: the
// device stays in its bootloader. ExitFinished when the download would be taken, ExitFailed when
// not (the message says what differs), ExitNoAnswer when the wait limit ran out, ExitCancelled on
// Ctrl+C.
int RunCheck(TZr_RS& link, const CliOptions& options, const FirmwareImage& image, BoardContext& board,
             RunEvents& events, std::ostream& out);
