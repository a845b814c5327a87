/*
 * Puts the comparison of a device's reported type and version with the image trailer into a
 * sentence for people and a short code for scripts, and picks a download's closing message.
 * TypeVersionDifference decides whether there is a difference at all; MismatchCode only names one,
 * so it has meaning only for a pair that gave a text there.
 */
#include "link/identity_match.h"

#include "common/hex_text.h"
#include "common/text.h"

std::optional<std::string> TypeVersionDifference(const BootloaderCommands::TypeVersion& device,
                                                 const std::optional<ImageTrailer>& trailer)
{
    const std::string type = std::to_string(device.McuType);
    const std::string version = VersionText(device.Version);
    if (!trailer)
        return Text("link.identity.no-trailer", {{"type", type}, {"version", version}});
    const bool typeDiffers = trailer->McuType != device.McuType;
    const bool versionDiffers = trailer->Version != device.Version;
    const std::string fileType = std::to_string(trailer->McuType);
    const std::string fileVersion = VersionText(trailer->Version);
    // The double difference is tested first, because either single test below would also hold for
    // it and its sentence would leave out the file's other number.
    if (typeDiffers && versionDiffers)
        return Text("link.identity.both-differ", {{"type", type},
                                                  {"version", version},
                                                  {"file-type", fileType},
                                                  {"file-version", fileVersion}});
    if (typeDiffers)
        return Text("link.identity.type-differs", {{"type", type}, {"file-type", fileType}, {"version", version}});
    if (versionDiffers)
        return Text("link.identity.version-differs",
                    {{"version", version}, {"file-version", fileVersion}, {"type", type}});
    return std::nullopt;
}

const char* MismatchCode(const BootloaderCommands::TypeVersion& device, const std::optional<ImageTrailer>& trailer)
{
    if (!trailer)
        return "no-trailer";
    // Versions are not compared here: an equal pair would also come out as version-mismatch. When
    // both numbers differ, the type wins.
    return trailer->McuType != device.McuType ? "type-mismatch" : "version-mismatch";
}

std::string ConfirmedFinishMessage(const BootloaderVariant& variant)
{
    if (variant.ReadsStatus)
        return Text("link.finished-confirmed");
    return Text("link.finished-unconfirmed");
}
