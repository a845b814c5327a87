/*
 * Builds the image in memory: the input's format is detected and its data read, the base and page
 * count are settled, then the runs are copied over an erased body and the trailer is appended. The
 * size and address limits are checked before the body is allocated, and the finished bytes go back
 * through the same format detection as the input.
 */
#include "image/rom_maker.h"

#include "common/hex_text.h"
#include "common/text.h"
#include "image/record_error.h"
#include "image/sparse_image.h"

#include <algorithm>

namespace {
constexpr uint64_t AddressSpace = uint64_t{1} << 32;
constexpr uint8_t Erased = 0xFF;
}  // namespace

MadeRom MakeRom(std::string_view input, const RomSettings& settings)
{
    MadeRom rom;
    rom.Format = DetectInputFormat(input);
    const SparseImage data = ReadInput(input, rom.Format, settings.BaseAddress);
    // This must come before Lowest() is dereferenced below: the argument of value_or is evaluated
    // even when a base address is given.
    if (data.Empty())
        throw RecordError(0, Text("image.rom.no-data"));
    rom.BaseAddress = settings.BaseAddress.value_or(*data.Lowest());
    if (*data.Lowest() < rom.BaseAddress)
        throw RecordError(0, Text("image.rom.below-base",
                                  {{"address", AddressText(*data.Lowest())}, {"base", AddressText(rom.BaseAddress)}}));
    // Cannot go negative, since data below the base has just been refused. A base below the lowest
    // address adds leading fill, which counts towards the limit.
    const uint64_t span = data.End() - rom.BaseAddress;
    if (span > MaxRomBody)
        throw RecordError(0, Text("image.rom.too-large", {{"from", AddressText(rom.BaseAddress)},
                                                          {"to", AddressText(data.End())},
                                                          {"mib", MaxRomBody >> 20}}));
    // Rounds up to whole pages, so PageSize must not be zero: with 2048, a span of 2049 gives 2
    // pages and a body of 4096.
    rom.Pages = static_cast<std::size_t>((span + settings.PageSize - 1) / settings.PageSize);
    const std::size_t body = rom.Pages * settings.PageSize;
    // Data that fits may still fail here once padded: base 0xFFFFFC00 with a span of 1024 needs a
    // page ending past 2^32.
    if (rom.BaseAddress + body > AddressSpace)
        throw RecordError(0, Text("image.rom.beyond-32-bit"));
    rom.DataBytes = data.DataBytes();
    rom.Bytes.assign(body, Erased);
    for (const auto& [address, bytes] : data.Runs())
        std::copy(bytes.begin(), bytes.end(), rom.Bytes.begin() + (address - rom.BaseAddress));
    const uint32_t base = rom.BaseAddress;
    // Multi-byte values go low byte first: version 0x1234 is stored as 34 12.
    const uint8_t trailer[] = {settings.McuType,
                               static_cast<uint8_t>(settings.Version),
                               static_cast<uint8_t>(settings.Version >> 8),
                               static_cast<uint8_t>(base),
                               static_cast<uint8_t>(base >> 8),
                               static_cast<uint8_t>(base >> 16),
                               static_cast<uint8_t>(base >> 24)};
    rom.Bytes.insert(rom.Bytes.end(), std::begin(trailer), std::end(trailer));
    const InputFormat looksAs =
        DetectInputFormat(std::string_view(reinterpret_cast<const char*>(rom.Bytes.data()), rom.Bytes.size()));
    if (looksAs != InputFormat::Binary)
        throw RecordError(0, Text("image.rom.looks-like-input", {{"format", InputFormatName(looksAs)}}));
    rom.StartAddress = data.StartAddress();
    return rom;
}
