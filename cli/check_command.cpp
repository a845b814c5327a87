/*
 * Compares the device in its bootloader with a firmware image and gives the verdict as text and as
 * a result for scripts. RunCheck hands QueryBootloader a callback that runs Compare, which asks
 * the one question that fits the variant's Identify reply. A match comes back as the verdict's
 * words; a difference travels as a FirmwareFileError, which the callback shows and turns into the
 * Mismatch outcome.
 */
#include "cli/check_command.h"

#include "cli/bootloader_query.h"
#include "cli/cli_request.h"
#include "cli/page_times.h"
#include "common/hex_text.h"
#include "link/link_session.h"
#include "common/sha256.h"
#include "common/text.h"
#include "link/bootloader_commands.h"
#include "link/downloads/download_request.h"
#include "link/downloads/download_steps.h"
#include "link/identity_match.h"
#include "link/typed_devices.h"
#include "link/unwritten_tail.h"

namespace {
std::string PagesText(const FirmwareImage& image, std::size_t pageSize)
{
    return PagesOfSizeText(image.PageCount(pageSize), pageSize);
}

// The verdict in words: what was compared, or why the download would be refused (raised as
// FirmwareFileError, so the caller shows it as a mismatch).
std::string Compare(BootloaderCommands& commands, const FirmwareImage& image, const DownloadRequest& request)
{
    const BootloaderVariant& variant = commands.Variant();
    if (variant.Identity == IdentityReply::TypeVersion) {
        const BootloaderCommands::TypeVersion device = commands.ReadTypeVersion();
        if (const auto difference = TypeVersionDifference(device, image.Trailer()))
            throw FirmwareFileError(*difference, MismatchCode(device, image.Trailer()));
        return Text("cli.check.type-version-match", {{"type", device.McuType},
                                                     {"version", VersionText(device.Version)},
                                                     {"pages", PagesText(image, variant.PageSize)}});
    }
    if (variant.Identity == IdentityReply::DeviceHead) {
        // The reply is read but not compared: the verdict then rests on the device having
        // answered.
        commands.ReadDeviceHead();
        return Text("cli.check.device-head", {{"pages", PagesText(image, variant.PageSize)}});
    }
    const uint16_t code = commands.ReadTypeCode();
    const auto device = FindTypedDevice(code);
    // Has to come first, since the size limit and page size below are taken from this device's
    // row.
    if (!device)
        throw FirmwareFileError(Text("cli.check.type-code-unknown", {{"code", code}}), "unknown-device-type");
    // Without CheckType a code other than the expected one passes, as long as the table knows it
    // and the image suits it.
    if (request.CheckType && code != request.ExpectedType)
        throw FirmwareFileError(
            Text("cli.check.type-code-differs", {{"code", code}, {"expected", request.ExpectedType}}), "type-mismatch");
    if (image.Size() > device->MaxImageSize)
        throw FirmwareFileError(Text("cli.check.image-too-long",
                                     {{"code", code}, {"size", image.Size()}, {"max", device->MaxImageSize}}),
                                "image-too-long");
    // Pages are measured by the page size of the type found, not by the variant's as in the
    // branches above.
    RequireWholePage(image, device->PageSize, request.FileName);
    RequireNoProgramPastPages(image, device->PageSize, variant, request.FileName);
    return Text("cli.check.type-code-match", {{"code", code},
                                              {"size", image.Size()},
                                              {"max", device->MaxImageSize},
                                              {"pages", PagesText(image, device->PageSize)}});
}
}  // namespace

int RunCheck(TZr_RS& link, const CliOptions& options, const FirmwareImage& image, BoardContext& board,
             RunEvents& events, std::ostream& out)
{
    const DownloadRequest request = RequestOf(options);
    std::string verdict;
    const QueryAnswer answer = QueryBootloader(link, options, board, image.Size(), [&](BootloaderCommands& commands) {
        return ShowingFailures(commands.Session(), [&] {
            // Caught inside ShowingFailures, so that a difference ends as a mismatch; other
            // exceptions pass through to it.
            try {
                verdict = Compare(commands, image, request);
            } catch (const FirmwareFileError& e) {
                commands.Session().ShowError(e.what(), e.Code());
                return DownloadOutcome::Mismatch;
            }
            return DownloadOutcome::Finished;
        });
    });
    RunResult result = ResultOf(answer);  // "mismatch" among the outcomes
    // The verdict is filled only when Compare returned normally, which is the Finished case. The
    // outcome, code and message are replaced here, while the exit code stays that of a finished
    // board.
    if (answer.Outcome == DownloadOutcome::Finished) {
        result.Outcome = "compatible";
        result.Code = result.Outcome;
        result.Message = Text("cli.check.compatible", {{"verdict", verdict}});
        out << result.Message << std::endl;
    }
    // The image's hash goes into the result whatever the outcome, a mismatch or an unanswered wait
    // included.
    const auto bytes = image.Bytes();
    result.ImageSha256 = ToHex(Sha256(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    events.Result(result);
    return result.ExitCode;
}
