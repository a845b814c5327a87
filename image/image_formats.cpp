/*
 * Decides from content which format an input has and hands it to the matching reader. MakeRom
 * detects first and passes the result to ReadInput; CompilerOutputProblem runs the same detection
 * over a finished image and objects to anything but raw binary.
 */
#include "image/image_formats.h"

#include "common/text.h"
#include "image/elf_file.h"
#include "image/intel_hex.h"
#include "image/record_error.h"
#include "image/rom_maker.h"
#include "image/srecord.h"
#include "platform/file_names.h"

#include <algorithm>
#include <cctype>

namespace {
// False for an empty text. The cast matters because isxdigit is undefined for negative char
// values.
bool HexDigitsOnly(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
}
}  // namespace

InputFormat DetectInputFormat(std::string_view bytes)
{
    if (IsElf(bytes))
        return InputFormat::Elf;
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    // Empty or all-blank input counts as binary.
    if (start == std::string_view::npos)
        return InputFormat::Binary;
    // Only the first line that is not blank is judged; faults further down are left to the reader.
    // Without a line end the count is huge and substr stops at the end of the text.
    std::string_view line = bytes.substr(start, bytes.find_first_of("\r\n", start) - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line.size() > 1 && line[0] == ':' && HexDigitsOnly(line.substr(1)))
        return InputFormat::IntelHex;
    // S4 passes here as well, so that ReadSRecords refuses it by line instead of the text being
    // taken as binary.
    if (line.size() > 2 && line[0] == 'S' && std::isdigit(static_cast<unsigned char>(line[1])) &&
        HexDigitsOnly(line.substr(2)))
        return InputFormat::SRecords;
    return InputFormat::Binary;
}

std::string InputFormatName(InputFormat format)
{
    switch (format) {
    case InputFormat::IntelHex: return "Intel HEX";
    case InputFormat::SRecords: return "Motorola S-record";
    case InputFormat::Elf: return "ELF";
    case InputFormat::Binary: break;
    }
    return Text("image.format.binary");
}

SparseImage ReadInput(std::string_view input, InputFormat format, std::optional<uint32_t> base)
{
    switch (format) {
    case InputFormat::IntelHex: return ReadIntelHex(input);
    case InputFormat::SRecords: return ReadSRecords(input);
    case InputFormat::Elf: return ReadElf(input);
    case InputFormat::Binary: break;
    }
    // Only raw binary uses base; the other formats carry their own addresses and have returned by
    // now.
    if (!base)
        throw RecordError(0, Text("image.binary-without-base"));
    if (input.size() > MaxRomBody)
        throw RecordError(0, Text("image.binary-too-large", {{"mib", MaxRomBody >> 20}}));
    SparseImage image;
    // Put ignores empty bytes, so an empty input gives an empty image, which MakeRom refuses.
    image.Put(0, *base, std::span(reinterpret_cast<const uint8_t*>(input.data()), input.size()));
    return image;
}

std::optional<std::string> CompilerOutputProblem(const FirmwareImage& image, const std::string& fileName)
{
    const auto bytes = image.Bytes();
    const InputFormat format =
        DetectInputFormat(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (format == InputFormat::Binary)
        return std::nullopt;
    return Text("image.compiler-output", {{"file", ShownFileName(fileName)}, {"format", InputFormatName(format)}});
}
