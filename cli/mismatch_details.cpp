/*
 * Adds detail to a mismatch for variants that answer with a type code, and gives nothing for the
 * others or when no device type was read.
 */
#include "cli/mismatch_details.h"

#include "common/text.h"
#include "link/downloads/bootloader_table.h"
#include "link/typed_devices.h"

std::optional<std::string> MismatchDetails(const CliOptions& options, const DownloadReport& report)
{
    if (!report.DeviceType)
        return std::nullopt;
    if (FindBootloader(options.Variant)->Identity == IdentityReply::TypeCode) {
        const uint16_t code = *report.DeviceType;
        // Tested first, so an unknown code is reported as unknown even when the user required a
        // particular one.
        if (!FindTypedDevice(code))
            return Text("cli.mismatch.type-code-unknown", {{"code", code}});
        if (options.TypeCode)
            return Text("cli.mismatch.type-code-required", {{"code", code}, {"required", *options.TypeCode}});
        return Text("cli.mismatch.type-code", {{"code", code}});
    }
    // The download's own message names both numbers where the trailer is compared.
    return std::nullopt;
}
