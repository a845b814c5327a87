/*
 * Builds a ROM image from a firmware file in Intel HEX, S-record or plain binary form. The format
 * is detected from the content, the input is read into a sparse image of addressed runs, and the
 * runs are laid over a body of whole pages filled with 0xFF. A trailer with type, version and base
 * address follows the last page. Input that cannot make a valid image ends in a RecordError, so a
 * caller never gets a partial one.
 */
#include "cli/rom_maker.h"

#include "cli/intel_hex.h"
#include "cli/hex_text.h"
#include "cli/record_error.h"
#include "cli/sparse_image.h"
#include "cli/srecord.h"

#include <algorithm>
#include <cctype>

namespace {
constexpr uint64_t AddressSpace = uint64_t{1} << 32;
constexpr uint8_t Erased = 0xFF;

bool HexDigitsOnly(std::string_view text)
{
    // The cast is needed because isxdigit is undefined for negative values, which a plain char
    // above 0x7F may have. Empty text is not hex.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
}

SparseImage ReadInput(std::string_view input, InputFormat format, const RomSettings& settings)
{
    if (format == InputFormat::IntelHex)
        return ReadIntelHex(input);
    if (format == InputFormat::SRecords)
        return ReadSRecords(input);
    if (!settings.BaseAddress)
        throw RecordError(0, "двоичный файл не говорит, с какого адреса он лежит: укажите --base-address.");
    SparseImage image;
    if (input.size() > MaxRomBody)
        throw RecordError(0, "файл больше " + std::to_string(MaxRomBody >> 20) + " МиБ: такой образ не делается.");
    image.Put(0, *settings.BaseAddress,
              std::span(reinterpret_cast<const uint8_t*>(input.data()), input.size()));
    return image;
}
}  // namespace

// Only the first line that is not blank decides; later lines are left to the reader of that
// format. Empty or blank input counts as binary.
InputFormat DetectInputFormat(std::string_view bytes)
{
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return InputFormat::Binary;
    // Without a line end, find_first_of gives npos and the count is huge, which substr cuts to the
    // rest of the input.
    std::string_view line = bytes.substr(start, bytes.find_first_of("\r\n", start) - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line.size() > 1 && line[0] == ':' && HexDigitsOnly(line.substr(1)))
        return InputFormat::IntelHex;
    if (line.size() > 2 && line[0] == 'S' && std::isdigit(static_cast<unsigned char>(line[1])) &&
        HexDigitsOnly(line.substr(2)))
        return InputFormat::SRecords;
    return InputFormat::Binary;
}

const char* InputFormatName(InputFormat format)
{
    switch (format) {
    case InputFormat::IntelHex: return "Intel HEX";
    case InputFormat::SRecords: return "Motorola S-record";
    case InputFormat::Binary: break;
    }
    return "двоичный";
}

MadeRom MakeRom(std::string_view input, const RomSettings& settings)
{
    MadeRom rom;
    rom.Format = DetectInputFormat(input);
    const SparseImage data = ReadInput(input, rom.Format, settings);
    if (data.Empty())
        throw RecordError(0, "во входном файле нет данных: образ был бы пустым.");
    // value_or evaluates its argument even when a base address is set, so the check for empty data
    // has to come first.
    rom.BaseAddress = settings.BaseAddress.value_or(*data.Lowest());
    // Keeps the subtraction below, and the offsets at which the runs are copied, from going under
    // zero.
    if (*data.Lowest() < rom.BaseAddress)
        throw RecordError(0, "данные по адресу " + AddressText(*data.Lowest()) + " лежат ниже базового адреса " +
                                 AddressText(rom.BaseAddress) + ".");
    const uint64_t span = data.End() - rom.BaseAddress;
    if (span > MaxRomBody)
        throw RecordError(0, "данные от " + AddressText(rom.BaseAddress) + " до " + AddressText(data.End()) + " занимают больше " +
                                 std::to_string(MaxRomBody >> 20) + " МиБ: такой образ не делается.");
    // Rounds up to whole pages: 300 bytes at a page size of 256 make 2 pages and a body of 512.
    // PageSize must not be zero.
    rom.Pages = static_cast<std::size_t>((span + settings.PageSize - 1) / settings.PageSize);
    const std::size_t body = rom.Pages * settings.PageSize;
    // Checked after the rounding, which can push the end past the data's own. A sum of exactly
    // 2^32 passes, as the last byte then lies at 0xFFFFFFFF.
    if (rom.BaseAddress + body > AddressSpace)
        throw RecordError(0, "последняя страница выходит за 32-битные адреса (за 0xFFFFFFFF).");
    rom.DataBytes = data.DataBytes();
    // Gaps between runs and the rest of the last page keep this fill.
    rom.Bytes.assign(body, Erased);
    for (const auto& [address, bytes] : data.Runs())
        std::copy(bytes.begin(), bytes.end(), rom.Bytes.begin() + (address - rom.BaseAddress));
    const uint32_t base = rom.BaseAddress;
    // Seven bytes, low byte first: version 0x0102 is stored as 02 01, base 0x08004000 as 00 40 00
    // 08. They are not counted in Pages, so the 512-byte body above gives a file of 519 bytes.
    const uint8_t trailer[] = {settings.McuType,
                               static_cast<uint8_t>(settings.Version),
                               static_cast<uint8_t>(settings.Version >> 8),
                               static_cast<uint8_t>(base),
                               static_cast<uint8_t>(base >> 8),
                               static_cast<uint8_t>(base >> 16),
                               static_cast<uint8_t>(base >> 24)};
    rom.Bytes.insert(rom.Bytes.end(), std::begin(trailer), std::end(trailer));
    return rom;
}
