#include "cli/mismatch_details.h"

#include "cli/hex_text.h"
#include "link/bootloader_commands.h"
#include "link/typed_devices.h"

std::optional<std::string> MismatchDetails(const CliOptions& options, const DownloadReport& report,
                                           const FirmwareImage& image)
{
    if (!report.DeviceType)
        return std::nullopt;
    if (options.Variant == Bootloader240.Address) {
        std::string text = "Устройство: код типа " + std::to_string(*report.DeviceType);
        if (!FindTypedDevice(*report.DeviceType))
            return text + ", его нет в таблице типов.";
        if (options.TypeCode)
            text += "; требуется код типа " + std::to_string(*options.TypeCode);
        return text + ".";
    }
    if (!report.DeviceVersion)
        return std::nullopt;
    std::string text = "Устройство: тип " + std::to_string(*report.DeviceType) + ", версия " +
                       VersionText(*report.DeviceVersion) + "; файл: ";
    if (const auto trailer = image.Trailer())
        return text + "тип " + std::to_string(trailer->McuType) + ", версия " + VersionText(trailer->Version) + ".";
    return text + "без концевика.";
}
