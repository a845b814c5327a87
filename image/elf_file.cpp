/*
 * Turns a 32-bit little-endian ELF file into a SparseImage in two passes. ReadElf first checks the
 * identification bytes, the header and the bounds of the program header table, then walks the
 * table and keeps each accepted segment's range with a view of its file bytes. The bytes are
 * copied into the image after the whole table has passed. A failed check goes through Refuse,
 * which throws, so later reads rely on the checks before them.
 */
#include "image/elf_file.h"

#include "common/hex_text.h"
#include "common/text.h"
#include "image/record_error.h"
#include "image/rom_maker.h"

#include <algorithm>
#include <span>
#include <vector>

namespace {
constexpr std::size_t HeaderSize = 52;           // of a 32-bit ELF file
constexpr std::size_t ProgramHeaderSize = 32;    // of a 32-bit program header
constexpr uint8_t Class32 = 1, Class64 = 2;
constexpr uint8_t LittleEndian = 1;
constexpr uint32_t LoadSegment = 1;               // PT_LOAD
constexpr uint16_t ExtendedCount = 0xFFFF;       // PN_XNUM: the count lies in a section header

// Reads little-endian whatever the host's byte order: 78 56 34 12 gives 0x12345678. Nothing is
// bounds-checked here, so the caller must know that at + 4 lies within bytes.
uint32_t Word(std::string_view bytes, uint64_t at)
{
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

uint16_t Half(std::string_view bytes, uint64_t at)
{
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

[[noreturn]] void Refuse(const std::string& what) { throw RecordError(0, Text("image.elf.refused", {{"reason", what}})); }

struct Segment {
    uint16_t Index;
    uint64_t Address;
    uint64_t End;
};

// End is exclusive, so the last address shown is End - 1. ReadElf skips segments without file
// bytes, so this never falls below Address.
std::string RangeText(const Segment& s)
{
    return Text("image.elf.segment", {{"index", s.Index}, {"from", AddressText(s.Address)}, {"to", AddressText(s.End - 1)}});
}
}  // namespace

// The literal is split because \x7FE would be read as one longer hex escape.
bool IsElf(std::string_view bytes) { return bytes.size() >= 4 && bytes.substr(0, 4) == "\x7F" "ELF"; }

SparseImage ReadElf(std::string_view bytes)
{
    if (!IsElf(bytes))
        Refuse(Text("image.elf.no-signature"));
    if (bytes.size() < 6)
        Refuse(Text("image.elf.no-header"));
    const uint8_t elfClass = static_cast<uint8_t>(bytes[4]);
    if (elfClass == Class64)
        Refuse(Text("image.elf.64-bit"));
    if (elfClass != Class32)
        Refuse(Text("image.elf.unknown-class", {{"class", ByteText(elfClass)}}));
    if (static_cast<uint8_t>(bytes[5]) != LittleEndian)
        Refuse(Text("image.elf.big-endian"));
    if (bytes.size() < HeaderSize)
        Refuse(Text("image.elf.short-header", {{"size", HeaderSize}}));
    const uint64_t tableOffset = Word(bytes, 28);
    const uint16_t entrySize = Half(bytes, 42);
    const uint16_t count = Half(bytes, 44);
    if (count == ExtendedCount)
        Refuse(Text("image.elf.extended-count"));
    if (count > 0 && entrySize < ProgramHeaderSize)
        Refuse(Text("image.elf.short-entry", {{"size", ProgramHeaderSize}, {"entry-size", entrySize}}));
    // Summed in 64 bits, so header values cannot wrap past the check. Two entries of 32 bytes at
    // offset 52 need 116 bytes. With the entry size checked too, the Word reads in the loop stay
    // inside the file.
    if (tableOffset + uint64_t{count} * entrySize > bytes.size())
        Refuse(Text("image.elf.table-truncated"));

    std::vector<Segment> segments;
    std::vector<std::span<const uint8_t>> contents;
    // Segments may load the same file bytes at several addresses: their sum is bounded here, before
    // anything is copied, by what an image may hold.
    uint64_t loaded = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t at = tableOffset + uint64_t{i} * entrySize;
        const uint32_t fileSize = Word(bytes, at + 16);
        if (Word(bytes, at) != LoadSegment || fileSize == 0)
            continue;
        const uint64_t offset = Word(bytes, at + 4);
        const uint64_t address = Word(bytes, at + 12);  // p_paddr: where the bytes are loaded
        // 64 bits can hold the end of a segment that reaches the top of the address space,
        // 0x100000000, which is still accepted below.
        const Segment segment{i, address, address + fileSize};
        if (offset + fileSize > bytes.size())
            Refuse(Text("image.elf.segment-truncated", {{"index", i}}));
        if (segment.End > uint64_t{1} << 32)
            Refuse(Text("image.elf.segment-beyond-32-bit", {{"segment", RangeText(segment)}}));
        // The ranges are half-open: a segment ending at 0x1100 and one starting there do not
        // overlap. Put would refuse an overlap too, but could not name the two segments.
        for (const Segment& other : segments)
            if (segment.Address < other.End && other.Address < segment.End)
                Refuse(Text("image.elf.segments-overlap", {{"first", RangeText(other)}, {"second", RangeText(segment)}}));
        loaded += fileSize;
        if (loaded > MaxRomBody)
            Refuse(Text("image.elf.too-large", {{"mib", MaxRomBody >> 20}}));
        segments.push_back(segment);
        // A view into the caller's bytes, not a copy; it is used up before ReadElf returns.
        contents.emplace_back(reinterpret_cast<const uint8_t*>(bytes.data()) + offset, fileSize);
    }
    if (segments.empty())
        Refuse(Text("image.elf.nothing-to-load"));
    SparseImage image;
    for (std::size_t k = 0; k < segments.size(); ++k)
        image.Put(0, segments[k].Address, contents[k]);
    return image;
}
