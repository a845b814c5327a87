#include "link/downloads/download_opening.h"

#include "link/bootloader_commands.h"
#include "link/downloads/download_steps.h"
#include "link/rs_link.h"
#include "platform/port_url.h"

namespace {
constexpr TextKey PowerOnDeviceLabel = TextKey("link.label.power-on-device");

// A network server that refused or lost the first connection ends the run whatever the variant:
// a local port's probe finds the like before any download, but nothing connects to a server just
// to look, and the wait for a bootloader behind it would never end.
bool ServerMissing(const TZr_RS& link)
{
    return !link.PortOpen && link.OpenProblem.Kind != PortProblemKind::None &&
           IsNetworkPortName(link.Port().Path);
}

// The file test, as it ends a download: nothing when the file is there or the caller has read it.
std::optional<DownloadOutcome> FailedFileTest(LinkSession& session, const std::string& fileName,
                                              const DownloadOptions& options)
{
    if (options.Image || FileTest(session, fileName))
        return std::nullopt;
    return fileName.empty() ? DownloadOutcome::NoFile : DownloadOutcome::Error;
}

// Reads the image before the device is contacted; an unreadable file, or one without a whole page
// of the smallest size the download may use, is shown and gives nothing.
std::optional<FirmwareImage> LoadImageShowingError(LinkSession& session, const std::string& fileName,
                                                   std::size_t pageSize, const DownloadOptions& options)
{
    try {
        FirmwareImage image = ReadImage(fileName, options);
        RequireWholePage(image, pageSize, fileName);
        return image;
    } catch (const FirmwareFileError& e) {
        session.ShowError(e.what(), e.Code());
    }
    return std::nullopt;
}

DownloadOutcome Open(TZr_RS& link, const std::string& fileName, const DownloadOptions& options,
                     const DownloadOpening& opening, const AfterAnswer& afterAnswer)
{
    if (opening.FileTest == FileTestAt::BeforeLink)
        if (const auto ended = FailedFileTest(link.Session, fileName, options))
            return *ended;
    // The latency note speaks of this download alone.
    link.ReplyExcess.Clear();
    const uint32_t savedRate = link.BaudRate;
    const uint16_t savedReplyTimeout = link.ReplyTimeout;
    bool openedHere = false;
    // What every way out puts back; the window, when there is one, goes first.
    const auto settle = [&link, &opening, savedRate, savedReplyTimeout, &openedHere] {
        if (opening.RestoresLink) {
            link.SetBaudRate(savedRate);
            link.ReplyTimeout = savedReplyTimeout;
        }
        if (openedHere)
            link.SetActive(false);
    };

    if (opening.Taking == PortTaking::OpenThenRate) {
        link.SetActive(true);
        // Waiting for a bootloader behind a port that did not open would never end.
        if ((opening.StopsOnOpenProblem || ServerMissing(link)) && ShowOpenProblem(link))
            return DownloadOutcome::Error;
    }
    if (opening.Rate)
        link.SetBaudRate(*opening.Rate);
    // The link keeps the rate the port read back: a driver that rounds it has refused it.
    if (opening.RefusedRateEnds && (!opening.Rate || link.BaudRate != *opening.Rate)) {
        settle();
        link.Session.ShowError(link.Session.Text(RateRefusedMessage), "rate-refused");
        return DownloadOutcome::Error;
    }
    if (opening.Taking == PortTaking::RateThenOpen) {
        link.SetActive(true);
    } else if (opening.Taking == PortTaking::RateThenOpenIfClosed && !link.PortOpen) {
        // Through a closed port the bootloader would never be heard and the wait would never end.
        link.SetActive(true);
        openedHere = true;
    }
    if (opening.Taking != PortTaking::OpenThenRate && ServerMissing(link) && ShowOpenProblem(link)) {
        settle();
        return DownloadOutcome::Error;
    }
    if (opening.FileTest == FileTestAt::AfterRate) {
        if (const auto ended = FailedFileTest(link.Session, fileName, options)) {
            settle();
            return *ended;
        }
    }
    std::optional<FirmwareImage> image;
    if (opening.ImagePageSize) {
        image = LoadImageShowingError(link.Session, fileName, *opening.ImagePageSize, options);
        if (!image) {
            settle();
            return DownloadOutcome::Error;
        }
    }

    DownloadScope scope(link, opening.Label ? link.Session.Text(*opening.Label) : PowerOnLabel(link),
                        [&link, &opening, settle] {
        settle();
        if (opening.ClosesAtEnd)
            link.SetActive(false);
        if (opening.RestartPauseMs) {
            // The device restarts into the new firmware; the port is opened again once it runs.
            link.Session.SleepMs(opening.RestartPauseMs);
            link.SetActive(true);
        }
    });
    ProgressWindow& window = scope.Window();
    BootloaderCommands commands(link, opening.Variant);
    commands.Report = options.Report;
    const WaitResult wait = WaitForBootloader(
        commands, window, opening.ReopenPauseMs ? ReopenAndPause(link, opening.ReopenPauseMs) : nullptr,
        options.WaitLimitMs);
    if (const auto ended = UnansweredOutcome(wait)) {
        ShowUnansweredCause(link, wait, options.PortTypeAdvice);
        return *ended;
    }
    return afterAnswer(commands, window, image);
}
} // namespace

DownloadOutcome OpenAndAwait(TZr_RS& link, const std::string& fileName, const DownloadOptions& options,
                             const DownloadOpening& opening, const AfterAnswer& afterAnswer)
{
    return RunGuarded(link, [&] { return Open(link, fileName, options, opening, afterAnswer); });
}

std::string PowerOnLabel(const TZr_RS& link)
{
    return link.Session.Text(link.PortType == Rs485WithEcho ? OnlyThisDeviceLabel : PowerOnDeviceLabel);
}
