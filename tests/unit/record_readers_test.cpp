/*
 * Checks the readers that turn Intel HEX, Motorola S-records and ELF into a SparseImage, and
 * MakeRom, which detects the format, lays the data out in whole flash pages and appends a trailer.
 * Inputs are built in memory by HexRecord, SRecord and ElfFile, so a case can spoil one field and
 * leave the rest valid. Good inputs are compared as runs, a map from start address to bytes.
 * Broken ones must throw RecordError, whose line number and message ExpectRefused checks for the
 * three readers.
 */
#include "image/elf_file.h"
#include "image/intel_hex.h"
#include "image/record_error.h"
#include "image/rom_maker.h"
#include "image/srecord.h"
#include "tests/support/elf_bytes.h"
#include "tests/support/record_text.h"

#include <gmock/gmock.h>

#include <map>
#include <span>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<uint8_t>;

// The end-of-file record, type 1 without data. A HEX text that lacks it is refused, so nearly
// every case here ends with it.
const std::string HexEnd = HexRecord(1, 0, {});

// The bytes of a text, as data to place.
Bytes Spelt(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The runs of an image as address and bytes, to compare with a table.
std::map<uint32_t, Bytes> RunsOf(const SparseImage& image) { return image.Runs(); }

// A broken file, the line the reader must name (0: none) and what its message must say.
struct Refusal {
    const char* name;
    std::string text;
    std::size_t line;
    const char* message;
};

// Takes the reader as a function pointer, which works because the three readers share one
// signature. A case that is read without an error is marked as failed and the loop goes on, so one
// run shows all such cases.
void ExpectRefused(SparseImage (*read)(std::string_view), std::span<const Refusal> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            read(c.text);
            ADD_FAILURE() << "read";
        } catch (const RecordError& e) {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_THAT(e.what(), HasSubstr(c.message));
            if (c.line) {
                EXPECT_THAT(e.what(), HasSubstr("строка " + std::to_string(c.line) + ": "));
            }
        }
    }
}

TEST(IntelHex, ReadsEveryRecordTypeAndPlacesTheData)
{
    // A type 4 record gives the upper 16 bits of the address: 0x0800 and offset 0x0100 make
    // 0x08000100. A type 2 record gives a segment to be multiplied by 16: 0x12340 and offset 5
    // make 0x12345. Types 3 and 5 carry a start address and must place no bytes.
    const struct {
        const char* name;
        std::string text;
        std::map<uint32_t, Bytes> runs;
    } cases[] = {
        {"data at offsets, adjacent records merged", HexRecord(0, 0x10, {1, 2}) + HexRecord(0, 0x12, {3}) + HexEnd,
         {{0x10, {1, 2, 3}}}},
        {"extended linear address", HexRecord(4, 0, {0x08, 0x00}) + HexRecord(0, 0x0100, {9}) + HexEnd, {{0x08000100, {9}}}},
        {"extended segment address", HexRecord(2, 0, {0x12, 0x34}) + HexRecord(0, 0x0005, {7}) + HexEnd, {{0x12345, {7}}}},
        {"start linear address passed over", HexRecord(0, 0, {1}) + HexRecord(5, 0, {0x08, 0, 1, 1}) + HexEnd, {{0, {1}}}},
        {"start segment address passed over", HexRecord(0, 0, {1}) + HexRecord(3, 0, {0, 0, 0x40, 0x21}) + HexEnd,
         {{0, {1}}}},
        {"a gap between two runs", HexRecord(0, 0, {1}) + HexRecord(0, 0x800, {2}) + HexEnd, {{0, {1}}, {0x800, {2}}}},
        {"records out of order, blank lines", "\n" + HexRecord(0, 4, {2}) + "\n" + HexRecord(0, 0, {1}) + HexEnd,
         {{0, {1}}, {4, {2}}}},
        {"lower-case digits", ":0100000041be\n:00000001ff\n", {{0, {0x41}}}},
        {"the top of the address space", HexRecord(4, 0, {0xFF, 0xFF}) + HexRecord(0, 0xFFFF, {5}) + HexEnd,
         {{0xFFFFFFFF, {5}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole maps also checks the merging: records at 0x10 and 0x12 that touch must
        // come out as one run, and a gap must keep two.
        EXPECT_EQ(RunsOf(ReadIntelHex(c.text)), c.runs);
    }
}

TEST(IntelHex, RefusesBrokenRecordsNamingTheLine)
{
    const std::string data = HexRecord(0, 0, {1, 2, 3, 4});
    // The short line keeps nine characters, the colon with count, offset and type, so its digits
    // are even and the length check must catch it. An overlap is blamed on the record that comes
    // later in the file, even if its address is lower. Data that runs past 0xFFFFFFFF is refused
    // instead of wrapping round to address 0.
    const Refusal cases[] = {
        {"broken checksum", data + HexRecord(0, 4, {5}, 1) + HexEnd, 2, "неверная контрольная сумма"},
        {"short line", data.substr(0, 9) + "\n" + HexEnd, 1, "длина записи не совпадает"},
        {"odd digit count", ":0100000041B\n" + HexEnd, 1, "нечётное число"},
        {"no colon", data + "0100000041BE\n" + HexEnd, 2, "начинается с двоеточия"},
        {"not a digit", ":01000000G1BE\n" + HexEnd, 1, "символ \"G\""},
        {"overlap", data + HexRecord(0, 3, {9}) + HexEnd, 2, "записи перекрываются"},
        {"overlap at the start", HexRecord(0, 2, {9, 9}) + HexRecord(0, 0, {1, 2, 3}) + HexEnd, 2, "перекрываются"},
        {"beyond 32-bit addresses", HexRecord(4, 0, {0xFF, 0xFF}) + HexRecord(0, 0xFFFF, {1, 2}) + HexEnd, 2,
         "выходят за 32-битные адреса"},
        {"unknown type", data + HexRecord(6, 0, {0, 0, 0, 0}) + HexEnd, 2, "неизвестного типа 06"},
        {"start segment address of two bytes", data + HexRecord(3, 0, {0, 0}) + HexEnd, 2, "должно быть 4 байт"},
        {"extended address of three bytes", HexRecord(4, 0, {1, 2, 3}) + HexEnd, 1, "должно быть 2 байт"},
        {"record after the end", data + HexEnd + data, 3, "после записи конца файла"},
        {"no end-of-file record", data, 0, "нет записи конца файла"},
    };
    ExpectRefused(ReadIntelHex, cases);
}

TEST(SRecords, ReadsEveryRecordTypeAndPlacesTheData)
{
    const std::string header = SRecord(0, 0, {'f', 'w'});
    // S1, S2 and S3 carry addresses of two, three and four bytes, and S9, S8 and S7 are their end
    // records. S5 and S6 hold the number of data records; the S0 header is not counted, so a
    // header and two S3 records go with a count of 2.
    const struct {
        const char* name;
        std::string text;
        std::map<uint32_t, Bytes> runs;
    } cases[] = {
        {"S1 with S9", header + SRecord(1, 0x1000, {1, 2}) + SRecord(1, 0x1002, {3}) + SRecord(9, 0, {}),
         {{0x1000, {1, 2, 3}}}},
        {"S2 with S8", SRecord(2, 0x123456, {4}) + SRecord(8, 0x123456, {}), {{0x123456, {4}}}},
        {"S3, a gap, counts S5 and S6, S7", header + SRecord(3, 0x08000000, {5}) + SRecord(3, 0x08001000, {6}) +
                                               SRecord(5, 2, {}) + SRecord(6, 2, {}) + SRecord(7, 0x08000000, {}),
         {{0x08000000, {5}}, {0x08001000, {6}}}},
        {"CR LF ends", "S1040000AA51\r\nS9030000FC\r\n", {{0, {0xAA}}}},
        // As a converter writes when it has no start address to give: the count record ends it.
        {"a count record last, no end record", header + SRecord(3, 0x08004000, {7, 8}) + SRecord(5, 1, {}) + "\n",
         {{0x08004000, {7, 8}}}},
        {"S6 last", SRecord(1, 0x10, {1}) + SRecord(1, 0x11, {2}) + SRecord(6, 2, {}), {{0x10, {1, 2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunsOf(ReadSRecords(c.text)), c.runs);
    }
}

TEST(SRecords, RefusesBrokenRecordsNamingTheLine)
{
    const std::string data = SRecord(3, 0x08000000, {1, 2, 3, 4});
    const std::string end = SRecord(7, 0, {});
    const Refusal cases[] = {
        {"broken checksum", data + SRecord(3, 0x08000004, {5}, 1) + end, 2, "неверная контрольная сумма"},
        {"short line", data.substr(0, 12) + "\n" + end, 1, "длина записи не совпадает"},
        {"reserved S4", "S4030000FC\n" + end, 1, "S0-S3 или S5-S9"},
        {"not an S-record", data + ":00000001FF\n" + end, 2, "S0-S3 или S5-S9"},
        {"overlap", data + SRecord(3, 0x08000002, {9}) + end, 2, "записи перекрываются"},
        {"beyond 32-bit addresses", SRecord(3, 0xFFFFFFFF, {1, 2}) + end, 1, "выходят за 32-битные адреса"},
        {"a count that misses records", data + SRecord(5, 2, {}) + end, 2, "насчитывает 2"},
        {"bytes in the end record", data + SRecord(9, 0, {1}), 2, "лишние байты"},
        {"record after the end", data + end + data, 3, "после завершающей записи"},
        {"no end record", data, 0, "нет завершающей записи"},
        {"data after the count, no end record", data + SRecord(5, 1, {}) + SRecord(3, 0x08000010, {5}), 0,
         "нет завершающей записи"},
        {"a count record last that misses records", data + SRecord(3, 0x08000010, {5}) + SRecord(5, 1, {}), 3,
         "насчитывает 1"},
    };
    ExpectRefused(ReadSRecords, cases);
}

// A file stripped of its section table: its segments are all there is to load.
TEST(Elf, PlacesTheFileBytesOfEveryLoadedSegmentAtItsLoadAddress)
{
    const Bytes code = {1, 2, 3, 4}, data = {5, 6};
    // A segment is given as run address, load address, file bytes, memory size and type, where
    // type 1 is PT_LOAD. Placement goes by the load address: four code bytes at 0x08000000 and two
    // data bytes loaded at 0x08000004 become one run of six, although the data runs at 0x20000000.
    const struct {
        const char* name;
        std::vector<ElfSegment> segments;
        std::map<uint32_t, Bytes> runs;
    } cases[] = {
        {"one segment", {{0x08000000, 0x08000000, code}}, {{0x08000000, code}}},
        // .data runs in RAM but its first values are loaded behind the code, as objcopy places them.
        {"load and run addresses differ", {{0x08000000, 0x08000000, code}, {0x20000000, 0x08000004, data}},
         {{0x08000000, {1, 2, 3, 4, 5, 6}}}},
        {"a segment without file bytes (.bss) adds nothing",
         {{0x08000000, 0x08000000, code}, {0x20000100, 0x20000100, {}, 0x400}}, {{0x08000000, code}}},
        {"only the file bytes of a segment whose memory is larger", {{0x08000000, 0x08000000, code, 0x100}},
         {{0x08000000, code}}},
        {"a segment that is not PT_LOAD is passed over", {{0, 0, {9, 9}, 0, 4}, {0x100, 0x100, data}}, {{0x100, data}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunsOf(ReadElf(ElfFile(c.segments))), c.runs);
    }
}

// A file with a section table, as every linker writes it: the program is its sections.
TEST(Elf, TakesTheSectionsAtTheirLoadAddressesAndNothingElseOfTheSegments)
{
    const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Starts like an ELF header, as when a linker maps the file's headers into a first segment. No
    // section covers these bytes, so none of them may reach the image.
    const Bytes headers = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0};
    // The second segment's file size cut to its first section: the other lies in no segment.
    std::string outside = ElfFile({{0x20000000, 0x08000000, bytes, 0, 1, {{".in", 0, 4}, {".out", 4, 4}}}});
    // The first program header starts at byte 52, right after the ELF header, and its file size is
    // 16 bytes in. The size was 16, which fits one byte, so changing the lowest byte of the
    // little-endian field is enough.
    outside[52 + 16] = 4;
    // Sections are given as name, offset in the segment, size, type and flags. Type 8 is NOBITS,
    // with no bytes in the file, and flags of 0 mean not allocated, so .bss and .comment add
    // nothing. A section inside a segment is moved by the segment's load address: .data at offset
    // 0 of the segment loaded at 0x08004004 lands there, next to the code.
    const struct {
        const char* name;
        std::string file;
        std::map<uint32_t, Bytes> runs;
    } cases[] = {
        {"the padding between two sections of a segment is a gap",
         ElfFile({{0x08004000, 0x08004000, bytes, 0, 1, {{".isr_vector", 0, 4}, {".text", 8, 8}}}}),
         {{0x08004000, {1, 2, 3, 4}}, {0x08004008, {9, 10, 11, 12, 13, 14, 15, 16}}}},
        {"a segment that holds only the headers gives nothing",
         ElfFile({{0x08000000, 0x08000000, headers}, {0x08004000, 0x08004000, bytes, 0, 1, {{".text", 0, 16}}}}),
         {{0x08004000, bytes}}},
        {".data at its load address behind the code, .bss and a note kept out",
         ElfFile({{0x08004000, 0x08004000, {1, 2, 3, 4}, 0, 1, {{".text", 0, 4}}},
                  {0x20000000, 0x08004004, {5, 6, 7, 8}, 0x100, 1,
                   {{".data", 0, 2}, {".bss", 2, 2, 8, 3}, {".comment", 2, 2, 1, 0}}}}),
         {{0x08004000, {1, 2, 3, 4, 5, 6}}}},
        {"a section that no segment holds lies at its own address", outside,
         {{0x08000000, {1, 2, 3, 4}}, {0x20000004, {5, 6, 7, 8}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunsOf(ReadElf(c.file)), c.runs);
    }
}

TEST(Elf, RefusesSectionsItCannotPlace)
{
    const std::string good = ElfFile({{0x08000000, 0x08000000, {1, 2, 3, 4}, 0, 1, {{".text", 0, 4}}}});
    // With the segment cut to 4 file bytes below, .b lies outside it and keeps its own address,
    // 0xFFFFFFF0 + 12 = 0xFFFFFFFC. Its 8 bytes would then run past the last 32-bit address.
    std::string beyond = ElfFile({{0xFFFFFFF0, 0x08000000, Bytes(24, 1), 0, 1, {{".a", 0, 4}, {".b", 12, 8}}}});
    beyond[52 + 16] = 4;
    // Section numbers in the messages start at 1 for the first real section, because entry 0 of an
    // ELF section table is reserved. The overlap is between load addresses; the run addresses of
    // .text and .data are far apart. With a section table present, a file whose one section is not
    // allocated has nothing to load, even though its segment holds bytes.
    const Refusal cases[] = {
        {"section bytes past the end of the file",
         ElfFile({{0x08000000, 0x08000000, {1, 2, 3, 4}, 0, 1, {{".text", 0, 0x10000}}}}), 0,
         "байты секции 1 выходят за его конец"},
        {"the section table cut short", good.substr(0, good.size() - 1), 0, "таблица секций выходит за его конец"},
        {"overlapping sections named both",
         ElfFile({{0x08000000, 0x08000000, Bytes(16, 1), 0, 1, {{".text", 0, 16}}},
                  {0x20000000, 0x08000008, {2, 2}, 0, 1, {{".data", 0, 2}}}}),
         0, "секция 1 .text (0x08000000–0x0800000F) и секция 2 .data (0x08000008–0x08000009) перекрываются"},
        {"a section past the 32-bit addresses", beyond, 0, "секция 2 .b (0xFFFFFFFC–"},
        {"no allocated section with contents",
         ElfFile({{0x08000000, 0x08000000, {1, 2, 3, 4}, 0, 1, {{".comment", 0, 4, 1, 0}}}}), 0,
         "нет загружаемых байт"},
    };
    ExpectRefused(ReadElf, cases);
}

TEST(Elf, RefusesWhatItCannotPlace)
{
    const std::vector<ElfSegment> one = {{0x08000000, 0x08000000, {1, 2, 3, 4}}};
    // Without sections the file is the 52-byte header, one 32-byte program header and the
    // segment's bytes. Cuts at 40 and 60 therefore fall inside the header and the program header
    // table, and dropping the last byte shortens the segment.
    const std::string good = ElfFile(one);
    std::string beyond = ElfFile({{0xFFFFFFFE, 0xFFFFFFFE, {1, 2, 3, 4}}});
    // The numbers after the segments are the ELF class and byte order: class 2 is 64-bit, order 2
    // is big-endian. In the overlap case segment 1 lies clear of both others, so the message must
    // name 0 and 2 and not simply neighbours in the table.
    const Refusal cases[] = {
        {"64-bit", ElfFile(one, 2), 0, "64-битный"},
        {"big-endian", ElfFile(one, 1, 2), 0, "big-endian"},
        {"an unknown class", ElfFile(one, 3), 0, "класс"},
        {"a header cut short", good.substr(0, 40), 0, "заголовок короче 52 байт"},
        {"only the magic", good.substr(0, 4), 0, "обрезан"},
        {"no magic", "$" + good.substr(1), 0, "сигнатуры ELF"},
        {"program headers cut short", good.substr(0, 60), 0, "таблица сегментов выходит за его конец"},
        {"segment bytes cut short", good.substr(0, good.size() - 1), 0, "сегмента 0 выходят за его конец"},
        {"overlapping segments named both",
         ElfFile({{0x08000000, 0x08000000, Bytes(16, 1)}, {0x08000100, 0x08000100, {2}}, {0, 0x08000008, {3, 3}}}), 0,
         "сегмент 0 (0x08000000–0x0800000F) и сегмент 2 (0x08000008–0x08000009) перекрываются"},
        {"past the 32-bit addresses", beyond, 0, "выходит за 32-битные адреса"},
        {"no loadable bytes", ElfFile({{0x20000000, 0x20000000, {}, 0x100}}), 0, "нет загружаемых байт"},
        {"no segments at all", ElfFile({}), 0, "нет загружаемых байт"},
        {"one file byte loaded past 16 MiB of addresses", [] {
             // Seventeen segments of 1 MiB that touch but do not overlap, from 0 to 0x010FFFFF, so
             // the size limit is what refuses them.
             std::vector<ElfSegment> segments;
             for (uint32_t k = 0; k < 17; ++k)
                 segments.push_back({k << 20, k << 20, Bytes(1 << 20, 1)});
             return ElfFile(segments);
         }(), 0, "больше 16 МиБ"},
    };
    ExpectRefused(ReadElf, cases);
}

TEST(RomMaker, PadsToWholePagesOfTheVariantAndAppendsTheTrailer)
{
    // Two bytes at 0x08000000 and one at 0x08000900, a span of 2305 bytes. That takes two pages of
    // 2048 or one of 4096. From the base 0x07FFF800 it is 2048 more, 4353 bytes, hence three
    // pages.
    const std::string hex = HexRecord(4, 0, {0x08, 0x00}) + HexRecord(0, 0x0000, {1, 2}) + HexRecord(0, 0x0900, {3}) + HexEnd;
    const struct {
        const char* name;
        std::string input;
        std::optional<uint32_t> base;
        uint32_t pageSize;
        InputFormat format;
        std::size_t pages;
        uint32_t baseUsed;
    } cases[] = {
        {"HEX at its lowest address, 2048-byte pages", hex, std::nullopt, 2048, InputFormat::IntelHex, 2, 0x08000000},
        {"HEX in 4096-byte pages", hex, std::nullopt, 4096, InputFormat::IntelHex, 1, 0x08000000},
        {"HEX above a lower base", hex, 0x07FFF800, 2048, InputFormat::IntelHex, 3, 0x07FFF800},
        {"S-records", SRecord(3, 0x08000000, {1, 2}) + SRecord(3, 0x08000900, {3}) + SRecord(7, 0, {}), std::nullopt, 2048,
         InputFormat::SRecords, 2, 0x08000000},
        {"raw binary of a whole page", std::string(2048, '\x5A'), 0x08000000, 2048, InputFormat::Binary, 1,
         0x08000000},
        {"ELF", ElfFile({{0x08000000, 0x08000000, {1, 2}}, {0x20000000, 0x08000900, {3}}}), std::nullopt, 2048,
         InputFormat::Elf, 2, 0x08000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a base address the lowest address that holds data is used, which baseUsed
        // expects.
        const MadeRom rom = MakeRom(c.input, {0x21, 0x0201, c.base, c.pageSize});
        EXPECT_EQ(rom.Format, c.format);
        EXPECT_EQ(rom.Pages, c.pages);
        EXPECT_EQ(rom.BaseAddress, c.baseUsed);
        // The image is whole pages and a 7-byte trailer. A wrong size ends the test, as the reads
        // below rely on it.
        ASSERT_EQ(rom.Bytes.size(), c.pages * c.pageSize + 7);
        const Bytes trailer(rom.Bytes.end() - 7, rom.Bytes.end());
        // The trailer is one byte, then a 16-bit and a 32-bit value with the low byte first: 0x21,
        // 0x0201 and base 0x08000000 give 21 01 02 00 00 00 08.
        EXPECT_EQ(trailer, (Bytes{0x21, 0x01, 0x02, static_cast<uint8_t>(c.baseUsed), static_cast<uint8_t>(c.baseUsed >> 8),
                                  static_cast<uint8_t>(c.baseUsed >> 16), static_cast<uint8_t>(c.baseUsed >> 24)}));
        // The raw binary fills its page with one value, so it has no gaps and none of the marker
        // bytes looked for below.
        if (c.format == InputFormat::Binary)
            continue;
        // Data at its place, erased flash in the gaps and after the last data byte.
        const std::size_t at = 0x08000000 - c.baseUsed;
        EXPECT_EQ(rom.Bytes[at], 1);
        EXPECT_EQ(rom.Bytes[at + 1], 2);
        EXPECT_EQ(rom.Bytes[at + 2], 0xFF);
        EXPECT_EQ(rom.Bytes[at + 0x900], 3);
        EXPECT_EQ(rom.Bytes[at + 0x901], 0xFF);
        // With the lower base the data starts 0x800 bytes in, and the page before it must be fill.
        // With the other bases byte 0 is already data.
        if (at) {
            EXPECT_EQ(rom.Bytes[0], 0xFF);
        }
    }
}

TEST(RomMaker, RefusesWhatWouldMakeAWrongImage)
{
    const std::string hex = HexRecord(4, 0, {0x08, 0x00}) + HexRecord(0, 0x0000, {1, 2}) + HexEnd;
    // The 16 MiB limit is on the addresses spanned, not on the bytes given: two bytes at
    // 0x08000000 and 0x09000001 exceed it. Ten bytes at 0xFFFFFFF0 would fit, but padding them to
    // a 2048-byte page passes the end of the address space. A raw binary carries no address of its
    // own, so it needs a base. In the last three cases the input is valid, and it is the resulting
    // image that is refused.
    const struct {
        const char* name;
        std::string input;
        std::optional<uint32_t> base;
        const char* message;
    } cases[] = {
        {"data below the base address", hex, 0x08000001, "ниже базового адреса 0x08000001"},
        {"raw binary without a base address", std::string(10, '\0'), std::nullopt, "--base-address"},
        {"no data", HexEnd, std::nullopt, "нет данных"},
        {"empty binary", "", 0, "нет данных"},
        {"over 16 MiB", HexRecord(4, 0, {0x08, 0x00}) + HexRecord(0, 0, {1}) + HexRecord(4, 0, {0x09, 0x00}) + HexRecord(0, 1, {2}) + HexEnd,
         std::nullopt, "больше 16 МиБ"},
        {"the last page past the address space", std::string(10, '\1'), 0xFFFFFFF0, "32-битные адреса"},
        {"a broken record", HexRecord(0, 0, {1}, 1) + HexEnd, std::nullopt, "строка 1: "},
        // Images that a download would take for the compiler's output they were made of.
        {"one that begins as HEX", HexRecord(0, 0, Spelt(HexEnd)) + HexEnd, std::nullopt, "читаются как Intel HEX"},
        {"one that begins as S-records", SRecord(1, 0, Spelt(" S9030000FC\n")) + SRecord(9, 0, {}), std::nullopt,
         "читаются как Motorola S-record"},
        {"one that begins as ELF", HexRecord(0, 0, {0x7F, 'E', 'L', 'F'}) + HexEnd, std::nullopt, "читаются как ELF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            MakeRom(c.input, {1, 1, c.base, 2048});
            ADD_FAILURE() << "made";
        } catch (const RecordError& e) {
            // A reader's RecordError comes out of MakeRom as the same type with its line prefix,
            // which the broken record case looks for.
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST(RomMaker, KeepsTheStartAddressThatTheInputGivesOutOfTheImage)
{
    const std::string data = HexRecord(0, 0, {1});
    // HEX type 5 holds the address as it is, while type 3 holds segment and offset: 0x0800 * 16 +
    // 0x0021 = 0x8021. An S9 with address 0 counts as a start address of 0, which differs from
    // having none, as when a count record ends the file.
    const struct {
        const char* name;
        std::string input;
        std::optional<uint32_t> start;
    } cases[] = {
        {"HEX 05", data + HexRecord(5, 0, {0x08, 0x00, 0x40, 0x21}) + HexEnd, 0x08004021},
        {"HEX 03, segment and offset", data + HexRecord(3, 0, {0x08, 0x00, 0x00, 0x21}) + HexEnd, 0x8021},
        {"HEX without either", data + HexEnd, std::nullopt},
        {"S7", SRecord(3, 0, {1}) + SRecord(7, 0x08004021, {}), 0x08004021},
        {"S9 of 0", SRecord(1, 0, {1}) + SRecord(9, 0, {}), 0},
        {"S5 last", SRecord(1, 0, {1}) + SRecord(5, 1, {}), std::nullopt},
        {"ELF", ElfFile({{0x08000000, 0x08000000, {1}}}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MadeRom rom = MakeRom(c.input, {1, 1, std::nullopt, 2048});
        EXPECT_EQ(rom.StartAddress, c.start);
        // The data byte is followed directly by fill, so the start address is reported beside the
        // image and not written into it.
        EXPECT_EQ(rom.Bytes[0], 1);
        EXPECT_EQ(rom.Bytes[1], 0xFF);
    }
}

TEST(RomMaker, TellsTheFormatByContentNotByName)
{
    // Line breaks before the first record do not hide the format.
    EXPECT_EQ(DetectInputFormat("\r\n" + HexEnd), InputFormat::IntelHex);
    EXPECT_EQ(DetectInputFormat(SRecord(0, 0, {}) + SRecord(9, 0, {})), InputFormat::SRecords);
    // A binary that starts with the record letters but goes on as no record does.
    EXPECT_EQ(DetectInputFormat(":\x01\x02 binary"), InputFormat::Binary);
    // The letter and digit of a record type are not enough; what follows must read as a record
    // too.
    EXPECT_EQ(DetectInputFormat("S1 is not a record\n"), InputFormat::Binary);
    // The length is given because a plain literal would end at its first zero byte and leave an
    // empty string.
    EXPECT_EQ(DetectInputFormat(std::string("\0\0\0", 3)), InputFormat::Binary);
    // ELF of every class and byte order, so that the ones not read are refused, not taken as binary.
    EXPECT_EQ(DetectInputFormat(ElfFile({}, 2, 2)), InputFormat::Elf);
    // Three of the four magic bytes are not enough. The literal is split because E is a hex digit
    // and would otherwise be taken into the escape.
    EXPECT_EQ(DetectInputFormat("\x7F" "EL"), InputFormat::Binary);
}

}  // namespace
