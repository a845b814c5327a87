/*
 * Loads the image, rules out files that cannot be described, then prints the facts from
 * DescribeImage as text or JSON.
 */
#include "cli/info_command.h"

#include "cli/exit_codes.h"
#include "cli/image_info.h"
#include "cli/json_events.h"
#include "common/messages.h"
#include "common/text.h"
#include "image/image_formats.h"
#include "link/downloads/bootloader_table.h"
#include "link/firmware_image.h"
#include "platform/file_names.h"

int RunInfo(const CliOptions& options, std::ostream& out)
{
    try {
        const FirmwareImage image = FirmwareImage::Load(options.FileName);
        // Comes before the trailer test, so that a HEX or ELF file is named as such and not merely
        // as lacking a trailer.
        if (const auto problem = CompilerOutputProblem(image, options.FileName)) {
            ShowError(*problem, "image-is-record-file");
            return ExitFailed;
        }
        // DescribeImage takes the trailer without asking, so its absence must end the command
        // here.
        if (!image.Trailer()) {
            ShowError(Text("cli.info.no-trailer",
                           {{"file", ShownFileName(options.FileName)}, {"size", ImageTrailer::Size}}),
                      "no-trailer");
            return ExitFailed;
        }
        // Only variants that read a trailer, each with its one page size, get here.
        const uint32_t pageSize = FindBootloader(options.Variant)->PageSize;
        const ImageInfo info = DescribeImage(image, pageSize);
        if (options.Json)
            PrintImageInfoJson(out, info);
        else
            PrintImageInfo(out, options.FileName, info);
        // Both printers flush, so a failed write already shows in the stream's state and gives
        // ExitFailed.
        return out ? ExitFinished : ExitFailed;
    } catch (const FirmwareFileError& e) {
        ShowError(e.what(), e.Code());
    }
    return ExitFailed;
}
