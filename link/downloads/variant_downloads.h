#pragma once

#include "common/text.h"
#include "link/download_outcome.h"

#include <cstdint>
#include <string>

class TZr_RS;

// The downloads, one per bootloader variant; RunDownload (download_request.h) picks one for a
// request. The 240, 241 and 252 ones are also behind the link's LoadProgramTyped,
// LoadProgramKeepHead and LoadProgramChecked. Each waits for its bootloader while
// the user powers the device, writes the image page by page, sends Finish and reports. Every
// message is shown while the progress window is up; on every way out after it the window goes and
// the link's baud rate and reply time-out are put back. The outcome is for front ends that need
// more than the messages; none is started while another download runs on the link.

// 240: talks at the rate that the device clock gives, takes the page geometry and the largest image
// from the device's type code (which must equal expectedType when checkType is set), erases the
// device and writes every page. Opens the port and leaves it open.
DownloadOutcome DownloadTyped(TZr_RS& link, const std::string& fileName, bool checkType, double clockHz,
                              uint16_t expectedType, const DownloadOptions& options = {});

// 241: the device's own first six program bytes replace the image's (in memory only), and the
// second page is never sent. Opens a closed port for the run and closes it again.
DownloadOutcome DownloadKeepHead(TZr_RS& link, const std::string& fileName,
                                 const DownloadOptions& options = {});

// 252: the image's trailer must name the device's type and version; its pages go to BaseAddress +
// 0x80000000 on. Opens the port, and opens it anew a few seconds after the end, when the device has
// restarted.
DownloadOutcome DownloadChecked(TZr_RS& link, const std::string& fileName,
                                const DownloadOptions& options = {});

// 244: the loader's own download. Opens the port, waits for the bootloader while the user
// power-cycles the device, checks the image's type and version, writes it page by page, sends
// Finish and reports; the port is closed on every way out.
DownloadOutcome DownloadFirmware(TZr_RS& link, const std::string& fileName,
                                 const DownloadOptions& options = {});

constexpr TextKey PowerCycleLabel = TextKey("link.label.power-cycle");
constexpr TextKey CheckingVersionLabel = TextKey("link.label.checking-version");
constexpr TextKey WritingFirmwareLabel = TextKey("link.label.writing-firmware");
constexpr TextKey TypeMismatchMessage = TextKey("link.type-mismatch");
