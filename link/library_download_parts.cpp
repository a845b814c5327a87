/*
 * Holds the labels, the file checks and the saving of link settings that several download
 * procedures use. SavedLinkSettings copies the rate and time-out when constructed and has no
 * destructor that puts them back, so a procedure must construct it before changing the link and
 * call a restore on each way out.
 */
#include "link/library_download_parts.h"

#include "common/messages.h"
#include "link/download_steps.h"
#include "link/firmware_image.h"
#include "link/rs_link.h"

const char* const OnlyThisDeviceLabel = "Включите ТОЛЬКО нужное устройство...";
const char* const IdentifyingTypeLabel = "Определение типа микроконтроллера...";
const char* const WritingProgramLabel = "Загрузка программы...";

namespace {
const char* const PowerOnDeviceLabel = "Включите устройство...";
}

SavedLinkSettings::SavedLinkSettings(TZr_RS& link)
    : link_(link), baudRate_(link.BaudRate), replyTimeout_(link.ReplyTimeout)
{
}

void SavedLinkSettings::RestoreBaudRate() { link_.SetBaudRate(baudRate_); }

void SavedLinkSettings::Restore()
{
    // The rate goes back through SetBaudRate, while the time-out is a plain field of the link.
    RestoreBaudRate();
    link_.ReplyTimeout = replyTimeout_;
}

std::string PowerOnLabel(const TZr_RS& link)
{
    return link.PortType == 2 ? OnlyThisDeviceLabel : PowerOnDeviceLabel;
}

std::optional<DownloadOutcome> FailedFileTest(const std::string& fileName, const DownloadOptions& options)
{
    // An image already supplied in the options makes the file irrelevant, so the name is not
    // tested then, even when empty.
    if (options.Image || FileTest(fileName))
        return std::nullopt;
    return fileName.empty() ? DownloadOutcome::NoFile : DownloadOutcome::Error;
}

std::optional<FirmwareImage> LoadImageShowingError(const std::string& fileName, std::size_t pageSize,
                                                   const DownloadOptions& options)
{
    // Only FirmwareFileError becomes a message and an empty result; any other exception passes on
    // to the caller.
    try {
        FirmwareImage image = ReadImage(fileName, options);
        RequireWholePage(image, pageSize, fileName);
        return image;
    } catch (const FirmwareFileError& e) {
        ShowError(e.what());
    }
    return std::nullopt;
}
