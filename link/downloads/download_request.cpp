#include "link/downloads/download_request.h"

#include "link/bootloader_commands.h"
#include "link/downloads/variant_downloads.h"
#include "link/typed_devices.h"

#include <algorithm>

const BootloaderVariant& VariantOf(const DownloadRequest& request)
{
    const auto variant = std::ranges::find(Bootloaders, request.Variant, &BootloaderVariant::Address);
    return variant == std::ranges::end(Bootloaders) ? Bootloader244 : *variant;
}

std::size_t PageSizeBeforeAnswer(const DownloadRequest& request)
{
    const BootloaderVariant& variant = VariantOf(request);
    if (variant.PageSize != 0)
        return variant.PageSize;
    if (request.CheckType)
        if (const auto device = FindTypedDevice(request.ExpectedType))
            return device->PageSize;
    return SmallestTypedPageSize();
}

std::optional<uint32_t> BootloaderRate(const DownloadRequest& request)
{
    const BootloaderVariant& variant = VariantOf(request);
    if (variant.BaudRate != 0)
        return variant.BaudRate;
    return TypedBaudRate(request.ClockHz);
}

DownloadOutcome RunDownload(TZr_RS& link, const DownloadRequest& request)
{
    const std::string& file = request.FileName;
    switch (VariantOf(request).Address) {
    case 240:
        return DownloadTyped(link, file, request.CheckType, request.ClockHz, request.ExpectedType, request.Options);
    case 241: return DownloadKeepHead(link, file, request.Options);
    case 252: return DownloadChecked(link, file, request.Options);
    default: return DownloadFirmware(link, file, request.Options);
    }
}
