#include "cli/mismatch_details.h"

#include "link/downloads/bootloader_table.h"
#include "link/typed_devices.h"

std::optional<std::string> MismatchDetails(const CliOptions& options, const DownloadReport& report)
{
    if (!report.DeviceType)
        return std::nullopt;
    if (FindBootloader(options.Variant)->Identity == IdentityReply::TypeCode) {
        std::string text = "Устройство: код типа " + std::to_string(*report.DeviceType);
        if (!FindTypedDevice(*report.DeviceType))
            return text + ", его нет в таблице типов.";
        if (options.TypeCode)
            text += "; требуется код типа " + std::to_string(*options.TypeCode);
        return text + ".";
    }
    // The download's own message names both numbers where the trailer is compared.
    return std::nullopt;
}
