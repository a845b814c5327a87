#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A small ELF executable as a linker would write it, for the readers' tests and harness.
struct ElfSegment {
    uint32_t VirtualAddress = 0;   // where the program runs it
    uint32_t PhysicalAddress = 0;  // where its bytes are loaded
    std::vector<uint8_t> Bytes;    // the file's bytes of it
    uint32_t MemorySize = 0;       // 0: as many as Bytes
    uint32_t Type = 1;             // PT_LOAD
};

// The 52-byte header (32-bit, little-endian, ARM), the program headers, then each segment's bytes.
// elfClass and byteOrder stand in the header's identification as given, nothing else changes.
inline std::string ElfFile(const std::vector<ElfSegment>& segments, uint8_t elfClass = 1, uint8_t byteOrder = 1)
{
    std::string out;
    const auto half = [&out](uint32_t v) { out += {static_cast<char>(v), static_cast<char>(v >> 8)}; };
    const auto word = [&half](uint32_t v) { half(v & 0xFFFF); half(v >> 16); };
    out = std::string("\x7F" "ELF", 4) + static_cast<char>(elfClass) + static_cast<char>(byteOrder) + '\x01';
    out.resize(16, '\0');
    half(2);    // an executable
    half(40);   // ARM
    word(1);
    word(segments.empty() ? 0 : segments.front().VirtualAddress);
    word(52);   // program headers right after this header
    word(0);    // no section headers
    word(0x05000200);
    half(52);
    half(32);
    half(static_cast<uint32_t>(segments.size()));
    half(40);
    half(0);
    half(0);
    uint32_t offset = 52 + 32 * static_cast<uint32_t>(segments.size());
    for (const ElfSegment& s : segments) {
        const uint32_t size = static_cast<uint32_t>(s.Bytes.size());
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
    return out;
}
