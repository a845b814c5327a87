#pragma once

#include "common/text.h"
#include "link/download_outcome.h"
#include "link/firmware_image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct BootloaderVariant;
class BootloaderCommands;
class ProgressWindow;
class TZr_RS;

// What every download does before the bootloader has answered, and how the variants differ in it.

// When the file is tested: before the link is touched, once the rate is set, or (244) only when
// it is read after the bootloader has answered.
enum class FileTestAt { BeforeLink, AfterRate, AfterAnswer };

// How a variant takes the port: opened and then set to its rate (the rate read back), or set to
// its rate and then opened; IfClosed opens only a closed port, and closes it again at the end.
enum class PortTaking { OpenThenRate, RateThenOpen, RateThenOpenIfClosed };

// Pause between Identify rounds, after the port has been opened anew (every variant but 252).
constexpr uint32_t IdentifyRoundPause = 300;

struct DownloadOpening {
    const BootloaderVariant& Variant;
    std::optional<uint32_t> Rate;       // none: no rate a port could run (240, from the clock)
    FileTestAt FileTest;
    PortTaking Taking;
    bool StopsOnOpenProblem;            // a port that did not open is shown and ends the run
    bool RefusedRateEnds;               // a rate the port did not take is shown and ends the run
    bool RestoresLink;                  // the link's rate and reply time-out put back at the end
    bool ClosesAtEnd;                   // the port closed at the end
    std::optional<std::size_t> ImagePageSize;  // the image read before the wait, with a whole page of this size
    std::optional<TextKey> Label;       // the waiting text; none: PowerOnLabel
    uint32_t ReopenPauseMs;             // 0: the Identify rounds follow each other on the open port
    uint32_t RestartPauseMs;            // 0: none; else the port is opened again this long after the end
};

// The variant's own steps once the bootloader has answered, with the progress window up; image
// holds what the opening read (ImagePageSize), else nothing.
using AfterAnswer =
    std::function<DownloadOutcome(BootloaderCommands& commands, ProgressWindow& window,
                                  std::optional<FirmwareImage>& image)>;

// The opening shared by every download, written once: the link held for the run (RunGuarded), the
// file test, the link's settings saved, the rate and the port in the variant's order, the image
// read, the progress window with its clean-up, the command set with the report, the wait for the
// bootloader and how a wait without an answer ends. Then afterAnswer.
DownloadOutcome OpenAndAwait(TZr_RS& link, const std::string& fileName, const DownloadOptions& options,
                             const DownloadOpening& opening, const AfterAnswer& afterAnswer);

// The waiting text: on an RS-485 line every powered device would answer, so only one may be on.
std::string PowerOnLabel(const TZr_RS& link);

constexpr TextKey OnlyThisDeviceLabel = TextKey("link.label.only-this-device");
constexpr TextKey IdentifyingTypeLabel = TextKey("link.label.identifying-type");
constexpr TextKey WritingProgramLabel = TextKey("link.label.writing-program");
