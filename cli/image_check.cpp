#include "cli/image_check.h"

#include "cli/cli_request.h"
#include "link/link_session.h"
#include "image/image_formats.h"
#include "link/unwritten_tail.h"

std::optional<FirmwareImage> CheckedImage(const CliOptions& options, LinkSession& session)
{
    try {
        FirmwareImage image = FirmwareImage::Load(options.FileName);
        if (const auto problem = CompilerOutputProblem(image, options.FileName)) {
            session.ShowError(*problem, "image-is-record-file");
            return std::nullopt;
        }
        const DownloadRequest request = RequestOf(options);
        const std::size_t pageSize = PageSizeBeforeAnswer(request);
        RequireWholePage(image, pageSize, options.FileName);
        RequireNoProgramPastPages(image, pageSize, VariantOf(request), options.FileName);
        return image;
    } catch (const FirmwareFileError& e) {
        session.ShowError(e.what(), e.Code());
    }
    return std::nullopt;
}
