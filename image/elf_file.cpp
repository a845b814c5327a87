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
constexpr std::size_t SectionHeaderSize = 40;    // of a 32-bit section header
constexpr uint8_t Class32 = 1, Class64 = 2;
constexpr uint8_t LittleEndian = 1;
constexpr uint32_t LoadSegment = 1;              // PT_LOAD
constexpr uint32_t NullSection = 0, NoBits = 8;  // SHT_NULL, SHT_NOBITS
constexpr uint32_t Allocated = 2;                // SHF_ALLOC
constexpr uint16_t ExtendedCount = 0xFFFF;       // PN_XNUM: the count lies in a section header
constexpr std::size_t LongestShownName = 64;
constexpr uint64_t AddressSpace = uint64_t{1} << 32;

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
    uint64_t Offset;
    uint64_t FileSize;
    uint64_t Address;  // p_paddr: where the bytes are loaded
};

// Bytes of the file to place at a load address, and how a message names them.
struct Piece {
    uint64_t Address;
    uint64_t Offset;
    uint64_t Size;
    std::string (*Describe)(std::string_view bytes, uint16_t index, uint64_t from, uint64_t to);
    uint16_t Index;

    uint64_t End() const { return Address + Size; }
    std::string Named(std::string_view bytes) const { return Describe(bytes, Index, Address, End() - 1); }
};

std::string SegmentText(std::string_view, uint16_t index, uint64_t from, uint64_t to)
{
    return Text("image.elf.segment", {{"index", index}, {"from", AddressText(from)}, {"to", AddressText(to)}});
}

// A section's name, where the file gives one that can be shown: a broken file's names are not
// printed as they stand.
std::string SectionName(std::string_view bytes, uint16_t index)
{
    const uint64_t tableOffset = Word(bytes, 32);
    const uint16_t count = Half(bytes, 48), names = Half(bytes, 50);
    if (names == 0 || names >= count)
        return {};
    const uint64_t namesHeader = tableOffset + uint64_t{names} * Half(bytes, 46);
    const uint64_t namesAt = Word(bytes, namesHeader + 16), namesSize = Word(bytes, namesHeader + 20);
    const uint64_t nameAt = Word(bytes, tableOffset + uint64_t{index} * Half(bytes, 46));
    if (namesAt + namesSize > bytes.size() || nameAt >= namesSize)
        return {};
    const std::string_view table = bytes.substr(namesAt + nameAt, namesSize - nameAt);
    const std::string_view name = table.substr(0, table.find('\0'));
    if (name.size() == table.size() || name.size() > LongestShownName ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; }))
        return {};
    return std::string(name);
}

std::string SectionText(std::string_view bytes, uint16_t index, uint64_t from, uint64_t to)
{
    const std::string name = SectionName(bytes, index);
    if (name.empty())
        return Text("image.elf.section", {{"index", index}, {"from", AddressText(from)}, {"to", AddressText(to)}});
    return Text("image.elf.named-section",
                {{"index", index}, {"name", name}, {"from", AddressText(from)}, {"to", AddressText(to)}});
}

// The PT_LOAD segments with file bytes, each within the file and the 32-bit addresses.
std::vector<Segment> LoadSegments(std::string_view bytes)
{
    const uint64_t tableOffset = Word(bytes, 28);
    const uint16_t entrySize = Half(bytes, 42);
    const uint16_t count = Half(bytes, 44);
    if (count == ExtendedCount)
        Refuse(Text("image.elf.extended-count"));
    if (count > 0 && entrySize < ProgramHeaderSize)
        Refuse(Text("image.elf.short-entry", {{"size", ProgramHeaderSize}, {"entry-size", entrySize}}));
    if (tableOffset + uint64_t{count} * entrySize > bytes.size())
        Refuse(Text("image.elf.table-truncated"));
    std::vector<Segment> segments;
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t at = tableOffset + uint64_t{i} * entrySize;
        const Segment segment{i, Word(bytes, at + 4), Word(bytes, at + 16), Word(bytes, at + 12)};
        if (Word(bytes, at) != LoadSegment || segment.FileSize == 0)
            continue;
        if (segment.Offset + segment.FileSize > bytes.size())
            Refuse(Text("image.elf.segment-truncated", {{"index", i}}));
        if (segment.Address + segment.FileSize > AddressSpace)
            Refuse(Text("image.elf.segment-beyond-32-bit",
                        {{"segment", SegmentText(bytes, i, segment.Address, segment.Address + segment.FileSize - 1)}}));
        segments.push_back(segment);
    }
    return segments;
}

// Where objcopy loads a section: by the first segment whose file bytes hold it, at the same
// distance from that segment's load address; a section that no segment holds, at its own address.
uint64_t LoadAddress(const std::vector<Segment>& segments, uint64_t offset, uint64_t size, uint64_t address)
{
    for (const Segment& s : segments)
        if (s.Offset <= offset && offset + size <= s.Offset + s.FileSize)
            return s.Address + (offset - s.Offset);
    return address;
}

// The allocated sections with contents: what a linker put into the program. The headers and the
// padding that a segment's file bytes also cover are no part of it.
std::vector<Piece> SectionPieces(std::string_view bytes, const std::vector<Segment>& segments)
{
    const uint64_t tableOffset = Word(bytes, 32);
    const uint16_t entrySize = Half(bytes, 46);
    const uint16_t count = Half(bytes, 48);
    if (count == 0)
        Refuse(Text("image.elf.extended-section-count"));
    if (entrySize < SectionHeaderSize)
        Refuse(Text("image.elf.short-section-entry", {{"size", SectionHeaderSize}, {"entry-size", entrySize}}));
    if (tableOffset + uint64_t{count} * entrySize > bytes.size())
        Refuse(Text("image.elf.section-table-truncated"));
    std::vector<Piece> pieces;
    for (uint16_t i = 1; i < count; ++i) {
        const uint64_t at = tableOffset + uint64_t{i} * entrySize;
        const uint32_t type = Word(bytes, at + 4);
        const uint64_t offset = Word(bytes, at + 16), size = Word(bytes, at + 20);
        if (type == NullSection || type == NoBits || !(Word(bytes, at + 8) & Allocated) || size == 0)
            continue;
        if (offset + size > bytes.size())
            Refuse(Text("image.elf.section-truncated", {{"index", i}}));
        const Piece piece{LoadAddress(segments, offset, size, Word(bytes, at + 12)), offset, size, SectionText, i};
        if (piece.End() > AddressSpace)
            Refuse(Text("image.elf.section-beyond-32-bit", {{"section", piece.Named(bytes)}}));
        pieces.push_back(piece);
    }
    return pieces;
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

    const std::vector<Segment> segments = LoadSegments(bytes);
    if (segments.empty())
        Refuse(Text("image.elf.nothing-to-load"));
    std::vector<Piece> pieces;
    // A file without a section table (stripped of it) has nothing finer than its segments.
    if (Word(bytes, 32) != 0)
        pieces = SectionPieces(bytes, segments);
    else
        for (const Segment& s : segments)
            pieces.push_back({s.Address, s.Offset, s.FileSize, SegmentText, s.Index});
    if (pieces.empty())
        Refuse(Text("image.elf.nothing-to-load"));

    // Pieces may load the same file bytes at several addresses: their sum is bounded here, before
    // anything is copied, by what an image may hold.
    uint64_t loaded = 0;
    for (const Piece& p : pieces)
        loaded += p.Size;
    if (loaded > MaxRomBody)
        Refuse(Text("image.elf.too-large", {{"mib", MaxRomBody >> 20}}));
    std::vector<const Piece*> byAddress;
    for (const Piece& p : pieces)
        byAddress.push_back(&p);
    std::ranges::stable_sort(byAddress, {}, &Piece::Address);
    for (std::size_t k = 1; k < byAddress.size(); ++k) {
        // The one that comes first in the file is named first.
        const Piece* a = byAddress[k - 1];
        const Piece* b = byAddress[k];
        if (b->Address < a->End()) {
            if (b->Index < a->Index)
                std::swap(a, b);
            Refuse(Text("image.elf.overlap", {{"first", a->Named(bytes)}, {"second", b->Named(bytes)}}));
        }
    }
    SparseImage image;
    for (const Piece* p : byAddress)
        image.Put(0, p->Address,
                  std::span(reinterpret_cast<const uint8_t*>(bytes.data()) + p->Offset, static_cast<std::size_t>(p->Size)));
    return image;
}
