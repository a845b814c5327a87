/*
 * Supplies the opening and the three texts for the bootloader at address 244, and leaves the steps
 * after the answer to WriteTrailerCheckedImage, shared with 252. The file is neither tested nor
 * read until the bootloader has answered.
 */
#include "link/bootloader_commands.h"
#include "link/downloads/bootloader_table.h"
#include "link/downloads/download_opening.h"
#include "link/downloads/download_request.h"
#include "link/downloads/download_steps.h"
#include "link/downloads/variant_downloads.h"

// A port that does not open ends the run here, since the wait behind it could go on without end.
// The link's rate is not put back afterwards: the port is closed and the link stays at the row's
// 19200.
DownloadOpening FirmwareOpening(const DownloadRequest&)
{
    return {
        .Variant = Bootloader244,
        .Rate = Bootloader244.BaudRate,
        .FileTest = FileTestAt::AfterAnswer,
        .Taking = PortTaking::OpenThenRate,
        .StopsOnOpenProblem = true,
        .RefusedRateEnds = false,
        .RestoresLink = false,
        .ClosesAtEnd = true,
        .ImagePageSize = std::nullopt,
        .Label = PowerCycleLabel,
        .ReopenPauseMs = IdentifyRoundPause,
        .RestartPauseMs = 0,
    };
}

DownloadOutcome DownloadFirmware(TZr_RS& link, const std::string& fileName, const DownloadOptions& options)
{
    // The image parameter is unnamed because it is empty: without an ImagePageSize the opening
    // reads no file.
    return OpenAndAwait(link, fileName, options, FirmwareOpening({}),
                        [&](BootloaderCommands& commands, ProgressWindow& window, std::optional<FirmwareImage>&) {
                            return WriteTrailerCheckedImage(
                                commands, window, fileName, options,
                                {CheckingVersionLabel, TypeMismatchMessage, WritingFirmwareLabel});
                        });
}

DownloadOutcome RunFirmware(TZr_RS& link, const DownloadRequest& request)
{
    return DownloadFirmware(link, request.FileName, request.Options);
}
