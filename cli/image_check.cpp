#include "cli/image_check.h"

#include "cli/cli_request.h"
#include "link/link_session.h"
#include "image/image_formats.h"
#include "job/job_file.h"
#include "link/unwritten_tail.h"

std::optional<FirmwareImage> CheckedImage(const CliOptions& options, LinkSession& session)
{
    try {
        FirmwareImage image = FirmwareImage::Load(options.FileName);
        if (options.LockedImageSha256)
            if (const auto problem =
                    LockedImageProblem(options.FileName, ImageSha256(image.Bytes()), *options.LockedImageSha256)) {
                session.ShowError(*problem, "image-not-locked");
                return std::nullopt;
            }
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
