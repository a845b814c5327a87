#include "cli/make_rom_command.h"

#include "cli/exit_codes.h"
#include "common/hex_text.h"
#include "image/record_error.h"
#include "image/image_formats.h"
#include "image/rom_maker.h"
#include "common/messages.h"
#include "link/bootloader_commands.h"
#include "link/firmware_image.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>

namespace {
namespace fs = std::filesystem;

// HEX for 16 MiB of data is about 45 MiB; anything larger is not a compiler's output for a device.
constexpr std::uintmax_t MaxInputSize = 64u << 20;

class MakeRomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string ReadInputFile(const std::string& name)
{
    if (const auto problem = FirmwareFileProblem(name))
        throw MakeRomError(*problem);
    std::error_code ec;
    if (fs::file_size(SystemPath(name), ec) > MaxInputSize && !ec)
        throw MakeRomError(WithFileName("Файл %s больше " + std::to_string(MaxInputSize >> 20) + " МиБ.", name));
    std::ifstream in(SystemPath(name), std::ios::binary);
    std::string bytes;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (!in.eof() || in.bad())
        throw MakeRomError(Text(UnreadableFirmwareFileFormat, {{"file", ShownFileName(name)}}));
    return bytes;
}

// A name that promises a text format whose content is not that format is a broken file, not a
// binary one: making a binary image of it would load garbage.
void CheckNameAgainstContent(const std::string& name, InputFormat format)
{
    std::string extension = SystemPath(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::optional<InputFormat> named;
    for (const char* hex : {".hex", ".ihx", ".ihex"})
        if (extension == hex)
            named = InputFormat::IntelHex;
    for (const char* srec : {".srec", ".s19", ".s28", ".s37", ".mot"})
        if (extension == srec)
            named = InputFormat::SRecords;
    for (const char* elf : {".elf", ".axf"})
        if (extension == elf)
            named = InputFormat::Elf;
    if (named && *named != format)
        throw MakeRomError(WithFileName(std::string("Файл %s назван как ") + InputFormatName(*named) +
                                            ", но его содержимое не этого формата.",
                                        name));
}

void CheckNotTheInput(const std::string& input, const std::string& output)
{
    std::error_code ec;
    const fs::path out = SystemPath(output);
    if (!fs::exists(out, ec))
        return;
    if (fs::equivalent(SystemPath(input), out, ec))
        throw MakeRomError(WithFileName("--out называет сам входной файл %s: он не перезаписывается.", output));
    if (!fs::is_regular_file(out, ec))
        throw MakeRomError(WithFileName("%s не обычный файл: образ туда не пишется.", output));
}

// Into a new file beside the target, renamed over it once it is on the disk: an interrupted run
// or a power cut leaves no half image under the target's name.
void WriteWhole(const std::string& target, const std::vector<uint8_t>& bytes)
{
    const fs::path temp = SystemPath(target + ".tmp" + std::to_string(std::random_device{}()));
    if (WriteFileDurably(temp, std::string(bytes.begin(), bytes.end())) && RenameDurably(temp, SystemPath(target)))
        return;
    std::error_code ec;
    fs::remove(temp, ec);
    throw MakeRomError(WithFileName("Не могу записать файл %s.", target));
}
}  // namespace

int RunMakeRom(const CliOptions& options, std::ostream& out)
{
    try {
        const std::string input = ReadInputFile(options.FileName);
        CheckNotTheInput(options.FileName, *options.OutFile);
        RomSettings settings;
        settings.McuType = *options.McuType;
        settings.Version = *options.FwVersion;
        settings.BaseAddress = options.BaseAddress;
        settings.PageSize = FindBootloader(options.Variant)->PageSize;  // a variant that reads a trailer
        const InputFormat format = DetectInputFormat(input);
        CheckNameAgainstContent(options.FileName, format);
        const MadeRom rom = MakeRom(input, settings);
        WriteWhole(*options.OutFile, rom.Bytes);
        out << WithFileName("Прочитан %s", options.FileName) << " как " << InputFormatName(rom.Format) << ": "
            << rom.DataBytes << " байт данных с адреса " << AddressText(rom.BaseAddress) << ".\n"
            << WithFileName("Записан образ %s", *options.OutFile) << ": " << rom.Pages << " стр. по "
            << settings.PageSize << " байт, тип " << int(settings.McuType) << ", версия " << VersionText(settings.Version)
            << ", базовый адрес " << AddressText(rom.BaseAddress) << ", " << rom.Bytes.size() << " байт."
            << std::endl;
        return ExitFinished;
    } catch (const RecordError& e) {
        ShowError(WithFileName("%s, ", options.FileName) + e.what());
    } catch (const MakeRomError& e) {
        ShowError(e.what());
    }
    return ExitUsage;
}
