#pragma once

#include "link/download_outcome.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class FirmwareImage;
class TZr_RS;

// What the library's download procedures share beyond the steps of every download.

// The link's baud rate and reply time-out as they were when this was made.
class SavedLinkSettings {
public:
    explicit SavedLinkSettings(TZr_RS& link);

    void RestoreBaudRate();
    void Restore();  // the rate and the reply time-out

private:
    TZr_RS& link_;
    uint32_t baudRate_;
    uint16_t replyTimeout_;
};

// The waiting text: on an RS-485 line every powered device would answer, so only one may be on.
std::string PowerOnLabel(const TZr_RS& link);

// The file test, as it ends a download: nothing when the file is there or the caller has read it.
std::optional<DownloadOutcome> FailedFileTest(const std::string& fileName, const DownloadOptions& options);

// Reads the image before the device is contacted; an unreadable file, or one without a whole page
// of the smallest size the download may use, is shown and gives nothing.
std::optional<FirmwareImage> LoadImageShowingError(const std::string& fileName, std::size_t pageSize,
                                                   const DownloadOptions& options);

extern const char* const OnlyThisDeviceLabel;
extern const char* const IdentifyingTypeLabel;
extern const char* const WritingProgramLabel;
