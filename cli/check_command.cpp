#include "cli/check_command.h"

#include "cli/bootloader_query.h"
#include "cli/cli_request.h"
#include "common/hex_text.h"
#include "common/messages.h"
#include "common/sha256.h"
#include "link/bootloader_commands.h"
#include "link/downloads/download_request.h"
#include "link/downloads/download_steps.h"
#include "link/identity_match.h"
#include "link/typed_devices.h"
#include "link/unwritten_tail.h"

namespace {
std::string PagesText(const FirmwareImage& image, std::size_t pageSize)
{
    return std::to_string(image.PageCount(pageSize)) + " стр. по " + std::to_string(pageSize) + " байт";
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
        return "тип МК " + std::to_string(device.McuType) + " и версия ПО " + VersionText(device.Version) +
               " совпадают с файлом, " + PagesText(image, variant.PageSize);
    }
    if (variant.Identity == IdentityReply::DeviceHead) {
        commands.ReadDeviceHead();
        return "первые 6 байт программы возьмутся из устройства, " + PagesText(image, variant.PageSize);
    }
    const uint16_t code = commands.ReadTypeCode();
    const auto device = FindTypedDevice(code);
    if (!device)
        throw FirmwareFileError("Кода типа МК " + std::to_string(code) +
                                " нет в таблице типов: такое устройство не загружается.",
                                "unknown-device-type");
    if (request.CheckType && code != request.ExpectedType)
        throw FirmwareFileError("Код типа МК устройства " + std::to_string(code) + ", а требуется " +
                                std::to_string(request.ExpectedType) + ".",
                                "type-mismatch");
    if (image.Size() > device->MaxImageSize)
        throw FirmwareFileError("Образ длиннее, чем берёт устройство с кодом типа " + std::to_string(code) + ": " +
                                std::to_string(image.Size()) + " байт, а можно до " +
                                std::to_string(device->MaxImageSize) + ".",
                                "image-too-long");
    RequireWholePage(image, device->PageSize, request.FileName);
    RequireNoProgramPastPages(image, device->PageSize, variant, request.FileName);
    return "код типа МК " + std::to_string(code) + ", образ " + std::to_string(image.Size()) + " байт из " +
           std::to_string(device->MaxImageSize) + " возможных, " + PagesText(image, device->PageSize);
}
}  // namespace

int RunCheck(TZr_RS& link, const CliOptions& options, const FirmwareImage& image, BoardContext& board,
             RunEvents& events, std::ostream& out)
{
    const DownloadRequest request = RequestOf(options);
    std::string verdict;
    const QueryAnswer answer = QueryBootloader(link, options, board, image.Size(), [&](BootloaderCommands& commands) {
        return ShowingFailures([&] {
            try {
                verdict = Compare(commands, image, request);
            } catch (const FirmwareFileError& e) {
                ShowError(e.what(), e.Code());
                return DownloadOutcome::Mismatch;
            }
            return DownloadOutcome::Finished;
        });
    });
    RunResult result = ResultOf(answer);  // "mismatch" among the outcomes
    if (answer.Outcome == DownloadOutcome::Finished) {
        result.Outcome = "compatible";
        result.Code = result.Outcome;
        result.Message = "Загрузка была бы принята: " + verdict + ". Ничего не записано.";
        out << result.Message << std::endl;
    }
    const auto bytes = image.Bytes();
    result.ImageSha256 = ToHex(Sha256(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    events.Result(result);
    return result.ExitCode;
}
