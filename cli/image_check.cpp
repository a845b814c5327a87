#include "cli/image_check.h"

#include "cli/cli_request.h"
#include "common/messages.h"

std::optional<FirmwareImage> CheckedImage(const CliOptions& options)
{
    try {
        FirmwareImage image = FirmwareImage::Load(options.FileName);
        RequireWholePage(image, PageSizeBeforeAnswer(RequestOf(options)), options.FileName);
        return image;
    } catch (const FirmwareFileError& e) {
        ShowError(e.what());
    }
    return std::nullopt;
}
