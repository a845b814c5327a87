#include "image/elf_file.h"

#include "common/hex_text.h"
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

[[noreturn]] void Refuse(const std::string& what) { throw RecordError(0, "ELF: " + what); }

struct Segment {
    uint16_t Index;
    uint64_t Address;
    uint64_t End;
};

std::string RangeText(const Segment& s)
{
    return "сегмент " + std::to_string(s.Index) + " (" + AddressText(s.Address) + "–" + AddressText(s.End - 1) + ")";
}
}  // namespace

bool IsElf(std::string_view bytes) { return bytes.size() >= 4 && bytes.substr(0, 4) == "\x7F" "ELF"; }

SparseImage ReadElf(std::string_view bytes)
{
    if (!IsElf(bytes))
        Refuse("файл не начинается с сигнатуры ELF (7F 45 4C 46).");
    if (bytes.size() < 6)
        Refuse("файл обрезан: в нём нет даже заголовка.");
    const uint8_t elfClass = static_cast<uint8_t>(bytes[4]);
    if (elfClass == Class64)
        Refuse("64-битный файл; образ делается только из 32-битного ELF.");
    if (elfClass != Class32)
        Refuse("неизвестный класс файла " + ByteText(elfClass) + "; образ делается только из 32-битного ELF.");
    if (static_cast<uint8_t>(bytes[5]) != LittleEndian)
        Refuse("порядок байт от старшего к младшему (big-endian); образ делается только из little-endian ELF.");
    if (bytes.size() < HeaderSize)
        Refuse("файл обрезан: заголовок короче " + std::to_string(HeaderSize) + " байт.");
    const uint64_t tableOffset = Word(bytes, 28);
    const uint16_t entrySize = Half(bytes, 42);
    const uint16_t count = Half(bytes, 44);
    if (count == ExtendedCount)
        Refuse("таблица сегментов из 65535 и более записей не читается.");
    if (count > 0 && entrySize < ProgramHeaderSize)
        Refuse("запись таблицы сегментов короче " + std::to_string(ProgramHeaderSize) + " байт (" +
               std::to_string(entrySize) + ").");
    if (tableOffset + uint64_t{count} * entrySize > bytes.size())
        Refuse("файл обрезан: таблица сегментов выходит за его конец.");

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
        const Segment segment{i, address, address + fileSize};
        if (offset + fileSize > bytes.size())
            Refuse("файл обрезан: байты сегмента " + std::to_string(i) + " выходят за его конец.");
        if (segment.End > uint64_t{1} << 32)
            Refuse(RangeText(segment) + " выходит за 32-битные адреса.");
        for (const Segment& other : segments)
            if (segment.Address < other.End && other.Address < segment.End)
                Refuse(RangeText(other) + " и " + RangeText(segment) + " перекрываются.");
        loaded += fileSize;
        if (loaded > MaxRomBody)
            Refuse("загружаемых байт больше " + std::to_string(MaxRomBody >> 20) +
                   " МиБ: такой образ не делается.");
        segments.push_back(segment);
        contents.emplace_back(reinterpret_cast<const uint8_t*>(bytes.data()) + offset, fileSize);
    }
    if (segments.empty())
        Refuse("нет загружаемых байт: ни одного сегмента PT_LOAD с данными в файле (объектный файл, а не "
               "собранная программа?).");
    SparseImage image;
    for (std::size_t k = 0; k < segments.size(); ++k)
        image.Put(0, segments[k].Address, contents[k]);
    return image;
}
