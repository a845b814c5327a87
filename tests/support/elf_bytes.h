#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A small ELF executable as a linker would write it, for the readers' tests and harness.

// A section inside a segment's file bytes, as the linker's section table describes it.
struct ElfSection {
    std::string Name;
    uint32_t Offset = 0;   // from the start of its segment's bytes
    uint32_t Size = 0;
    uint32_t Type = 1;     // SHT_PROGBITS; 8 is SHT_NOBITS
    uint32_t Flags = 2;    // SHF_ALLOC
};

struct ElfSegment {
    uint32_t VirtualAddress = 0;   // where the program runs it
    uint32_t PhysicalAddress = 0;  // where its bytes are loaded
    std::vector<uint8_t> Bytes;    // the file's bytes of it
    uint32_t MemorySize = 0;       // 0: as many as Bytes
    uint32_t Type = 1;             // PT_LOAD
    std::vector<ElfSection> Sections{};
};

// The 52-byte header (32-bit, little-endian, ARM), the program headers, then each segment's bytes;
// when a segment names sections, the section table follows (a null section, those sections at
// their segment's virtual addresses, and the table of their names). elfClass and byteOrder stand
// in the header's identification as given, nothing else changes.
inline std::string ElfFile(const std::vector<ElfSegment>& segments, uint8_t elfClass = 1, uint8_t byteOrder = 1)
{
    std::string out;
    const auto half = [&out](uint32_t v) { out += {static_cast<char>(v), static_cast<char>(v >> 8)}; };
    const auto word = [&half](uint32_t v) { half(v & 0xFFFF); half(v >> 16); };
    const auto patch = [&out](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>(v >> (8 * i));
    };
    uint32_t sectionCount = 0;
    for (const ElfSegment& s : segments)
        sectionCount += static_cast<uint32_t>(s.Sections.size());
    out = std::string("\x7F" "ELF", 4) + static_cast<char>(elfClass) + static_cast<char>(byteOrder) + '\x01';
    out.resize(16, '\0');
    half(2);    // an executable
    half(40);   // ARM
    word(1);
    word(segments.empty() ? 0 : segments.front().VirtualAddress);
    word(52);   // program headers right after this header
    word(0);    // the section table's offset, patched in below when there is one
    word(0x05000200);
    half(52);
    half(32);
    half(static_cast<uint32_t>(segments.size()));
    half(40);
    half(sectionCount ? sectionCount + 2 : 0);
    half(sectionCount ? sectionCount + 1 : 0);  // the names' table comes last
    uint32_t offset = 52 + 32 * static_cast<uint32_t>(segments.size());
    std::vector<uint32_t> offsets;
    for (const ElfSegment& s : segments) {
        const uint32_t size = static_cast<uint32_t>(s.Bytes.size());
        offsets.push_back(offset);
        word(s.Type);
        word(offset);
        word(s.VirtualAddress);
        word(s.PhysicalAddress);
        word(size);
        word(s.MemorySize ? s.MemorySize : size);
        word(5);
        word(4);
        offset += size;
    }
    for (const ElfSegment& s : segments)
        out.append(s.Bytes.begin(), s.Bytes.end());
    if (!sectionCount)
        return out;
    std::string names(1, '\0');
    const uint32_t namesAt = static_cast<uint32_t>(out.size());
    for (const ElfSegment& s : segments)
        for (const ElfSection& section : s.Sections)
            names += section.Name + '\0';
    const uint32_t tableName = static_cast<uint32_t>(names.size());
    names += std::string(".shstrtab") + '\0';
    out += names;
    patch(32, static_cast<uint32_t>(out.size()));
    const auto entry = [&word](uint32_t name, uint32_t type, uint32_t flags, uint32_t address, uint32_t at,
                               uint32_t size) {
        for (const uint32_t v : {name, type, flags, address, at, size, 0u, 0u, 1u, 0u})
            word(v);
    };
    entry(0, 0, 0, 0, 0, 0);
    uint32_t name = 1;
    for (std::size_t k = 0; k < segments.size(); ++k)
        for (const ElfSection& section : segments[k].Sections) {
            entry(name, section.Type, section.Flags, segments[k].VirtualAddress + section.Offset,
                  offsets[k] + section.Offset, section.Size);
            name += static_cast<uint32_t>(section.Name.size()) + 1;
        }
    entry(tableName, 3, 0, 0, namesAt, static_cast<uint32_t>(names.size()));
    return out;
}
