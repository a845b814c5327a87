#pragma once

#include "link/download_outcome.h"

#include <string>

class TZr_RS;

// The loader's download into the 244 bootloader: opens the port, waits for the bootloader while
// the user power-cycles the device, checks the image's type and version, writes it page by page,
// sends Finish and reports. The progress window comes from CreateProgressWindow(). Every message
// is shown while that window is up; the clean-up (window destroyed, port closed) follows on every
// way out.
DownloadOutcome DownloadFirmware(TZr_RS& link, const std::string& fileName,
                                 const DownloadOptions& options = {});

extern const char* const PowerCycleLabel;
extern const char* const CheckingVersionLabel;
extern const char* const WritingFirmwareLabel;
extern const char* const TypeMismatchMessage;
