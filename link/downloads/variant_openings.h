#pragma once

#include "link/downloads/download_opening.h"

// How each variant's download takes the port and waits for its bootloader, written beside its
// steps; AwaitBootloader (download_request.h) waits the same way.
DownloadOpening FirmwareOpening();             // 244
DownloadOpening TypedOpening(double clockHz);  // 240: the rate comes from the device clock
DownloadOpening KeepHeadOpening();             // 241
DownloadOpening CheckedOpening();              // 252
