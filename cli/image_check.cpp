#include "cli/image_check.h"

#include "common/messages.h"
#include "link/bootloader_commands.h"
#include "link/typed_devices.h"

#include <algorithm>

std::size_t PageSizeBeforeAnswer(const CliOptions& options)
{
    if (options.Variant == Bootloader240.Address) {
        if (options.CheckType && options.TypeCode)
            if (const auto device = FindTypedDevice(*options.TypeCode))
                return device->PageSize;
        return SmallestTypedPageSize();
    }
    const auto variant = std::ranges::find(Bootloaders, options.Variant, &BootloaderVariant::Address);
    return variant == std::ranges::end(Bootloaders) ? Bootloader244.PageSize : variant->PageSize;
}

std::optional<FirmwareImage> CheckedImage(const CliOptions& options)
{
    try {
        FirmwareImage image = FirmwareImage::Load(options.FileName);
        RequireWholePage(image, PageSizeBeforeAnswer(options), options.FileName);
        return image;
    } catch (const FirmwareFileError& e) {
        ShowError(e.what());
    }
    return std::nullopt;
}
