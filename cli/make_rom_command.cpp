/*
 * Makes a ROM image from a firmware file and reports what was read and written. The input is read
 * whole into memory, its format is detected from the content and held against the file's
 * extension, and only a finished image is written to the target. The helpers throw MakeRomError
 * with a text ready to show; RunMakeRom turns that and RecordError into a message and ExitUsage.
 */
#include "cli/make_rom_command.h"

#include "cli/exit_codes.h"
#include "cli/page_times.h"
#include "common/hex_text.h"
#include "image/record_error.h"
#include "image/image_formats.h"
#include "image/rom_maker.h"
#include "common/messages.h"
#include "common/text.h"
#include "link/downloads/bootloader_table.h"
#include "link/firmware_image.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace {
namespace fs = std::filesystem;

// HEX for 16 MiB of data is about 45 MiB; anything larger is not a compiler's output for a device.
constexpr std::uintmax_t MaxInputSize = 64u << 20;

// Carries a complete message for the user, file name included, so the handler shows it as it is.
class MakeRomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string ReadInputFile(const std::string& name)
{
    if (const auto problem = FirmwareFileProblem(name))
        throw MakeRomError(*problem);
    std::error_code ec;
    // On failure file_size returns the largest uintmax_t, which would look like a huge file, hence
    // the test of ec after it. The read below then reports the real trouble. A file of exactly 64
    // MiB still passes.
    if (fs::file_size(SystemPath(name), ec) > MaxInputSize && !ec)
        throw MakeRomError(
            Text("cli.make-rom.input-too-large", {{"file", ShownFileName(name)}, {"size", MaxInputSize >> 20}}));
    std::ifstream in(SystemPath(name), std::ios::binary);
    std::string bytes;
    char chunk[65536];
    // The last, short read fails but still delivers bytes, so gcount decides: 70000 bytes come as
    // 65536, then 4464, then 0, which ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Only the end of the file is a good reason to stop. A file that did not open ends the loop at
    // once without eof and is caught here too, not taken for an empty one.
    if (!in.eof() || in.bad())
        throw MakeRomError(UnreadableFileText(name));
    return bytes;
}

// A name that promises a text format whose content is not that format is a broken file, not a
// binary one: making a binary image of it would load garbage.
void CheckNameAgainstContent(const std::string& name, InputFormat format)
{
    std::string extension = SystemPath(name).extension().string();
    // tolower is undefined for negative values, so each char goes in as unsigned; ".HEX" then
    // matches ".hex".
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
    // An extension outside the lists, such as ".bin", promises nothing and passes with any
    // content. A ".hex" file detected as anything but Intel HEX is refused.
    if (named && *named != format)
        throw MakeRomError(Text("cli.make-rom.name-not-content",
                                {{"file", ShownFileName(name)}, {"format", InputFormatName(*named)}}));
}

void CheckNotTheInput(const std::string& input, const std::string& output)
{
    std::error_code ec;
    const fs::path out = SystemPath(output);
    // A new target can be neither the input nor a special file, so there is nothing more to check.
    if (!fs::exists(out, ec))
        return;
    // Compares the files and not their names, so another spelling of the path or a link to the
    // input is found as well.
    if (fs::equivalent(SystemPath(input), out, ec))
        throw MakeRomError(Text("cli.make-rom.out-is-input", {{"file", ShownFileName(output)}}));
    // A directory or a device is refused here, before the write would try to put a new file in its
    // place.
    if (!fs::is_regular_file(out, ec))
        throw MakeRomError(Text("cli.make-rom.out-not-regular", {{"file", ShownFileName(output)}}));
}

// Into a new file beside the target, renamed over it once it is on the disk: an interrupted run
// or a power cut leaves no half image under the target's name.
void WriteWhole(const std::string& target, const std::vector<uint8_t>& bytes)
{
    if (!ReplaceFileDurably(SystemPath(target), std::string(bytes.begin(), bytes.end())))
        throw MakeRomError(Text("cli.make-rom.write-failed", {{"file", ShownFileName(target)}}));
}
}  // namespace

// OutFile, McuType and FwVersion must be set, and the variant must be in the bootloader table: all
// are dereferenced unchecked.
int RunMakeRom(const CliOptions& options, std::ostream& out)
{
    try {
        const std::string input = ReadInputFile(options.FileName);
        // Done before the image is made, so a bad target is reported ahead of faults in the
        // records.
        CheckNotTheInput(options.FileName, *options.OutFile);
        RomSettings settings;
        settings.McuType = *options.McuType;
        settings.Version = *options.FwVersion;
        settings.BaseAddress = options.BaseAddress;
        settings.PageSize = FindBootloader(options.Variant)->PageSize;  // a variant that reads a trailer
        const InputFormat format = DetectInputFormat(input);
        CheckNameAgainstContent(options.FileName, format);
        const MadeRom rom = MakeRom(input, settings);
        // Nothing is printed on out before this succeeds, so a failed run never claims to have
        // read or written a file.
        WriteWhole(*options.OutFile, rom.Bytes);
        out << Text("cli.make-rom.read", {{"file", ShownFileName(options.FileName)},
                                          {"format", InputFormatName(rom.Format)},
                                          {"bytes", rom.DataBytes},
                                          {"address", AddressText(rom.BaseAddress)}})
            << "\n";
        // A start address in the input does not go into the image; this only says so, and --quiet
        // drops it.
        if (rom.StartAddress && !options.Quiet)
            out << Text("cli.make-rom.start-passed-over", {{"address", AddressText(*rom.StartAddress)}}) << "\n";
        out << Text("cli.make-rom.written", {{"file", ShownFileName(*options.OutFile)},
                                             {"pages", PagesOfSizeText(rom.Pages, settings.PageSize)},
                                             {"type", settings.McuType},
                                             {"version", VersionText(settings.Version)},
                                             {"address", AddressText(rom.BaseAddress)},
                                             {"size", rom.Bytes.size()}})
            << std::endl;
        return ExitFinished;
    } catch (const RecordError& e) {
        // The reason is put together with the input's name here.
        ShowError(Text("cli.make-rom.input-error", {{"file", ShownFileName(options.FileName)}, {"reason", e.what()}}));
    } catch (const MakeRomError& e) {
        ShowError(e.what());
    }
    // Reached from both handlers.
    return ExitUsage;
}
