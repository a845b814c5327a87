/*
 * Turns Intel HEX text into a SparseImage one record at a time. A lambda handed to
 * ForEachRecordLine carries the state between lines: the base that address records set, and the
 * line of the end record. Each record is decoded and its length and checksum checked before its
 * type decides what it does, and the first fault leaves by exception, so no partly filled image is
 * returned.
 */
#include "image/intel_hex.h"

#include "common/hex_text.h"
#include "common/text.h"
#include "image/record_error.h"
#include "image/record_lines.h"

#include <span>
#include <vector>

namespace {
enum RecordType : uint8_t {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegment = 0x02,
    StartSegment = 0x03,
    ExtendedLinear = 0x04,
    StartLinear = 0x05,
};

void NeedLength(std::size_t line, uint8_t type, std::size_t length, std::size_t wanted)
{
    if (length != wanted)
        throw RecordError(line, Text("image.hex.bad-length", {{"type", ByteText(type)}, {"wanted", wanted}, {"length", length}}));
}
}  // namespace

SparseImage ReadIntelHex(std::string_view text)
{
    SparseImage image;
    uint64_t base = 0;
    // Zero means that no end record has been seen, which works because lines count from 1.
    std::size_t endLine = 0;
    ForEachRecordLine(text, [&](std::size_t line, std::string_view record) {
        if (endLine)
            throw RecordError(line, Text("image.hex.after-end", {{"end-line", endLine}}));
        if (record.front() != ':')
            throw RecordError(line, Text("image.hex.no-colon"));
        const std::vector<uint8_t> bytes = RecordBytes(line, record.substr(1));
        // Five bytes are the count, two of offset, the type and the checksum; testing for them
        // first keeps bytes[0] from being read in an empty vector. A count of 0x10 needs 21 bytes
        // in all.
        if (bytes.size() < 5 || bytes.size() != 5u + bytes[0])
            throw RecordError(line, Text("image.record.length-mismatch"));
        CheckRecordSum(line, bytes, SumComplement::Twos);
        const uint8_t length = bytes[0];
        const uint32_t offset = static_cast<uint32_t>(bytes[1] << 8 | bytes[2]);
        const uint8_t type = bytes[3];
        const std::span<const uint8_t> data(bytes.data() + 4, length);
        switch (type) {
        // The sum is 64-bit, so an offset past the top of the address space reaches Put unwrapped
        // and is refused there.
        case Data: image.Put(line, base + offset, data); break;
        case EndOfFile:
            NeedLength(line, type, length, 0);
            endLine = line;
            break;
        case ExtendedSegment:
            NeedLength(line, type, length, 2);
            // A paragraph number: 0x1234 gives base 0x12340. It replaces the earlier base, as the
            // linear form below does, where 0x0800 gives 0x08000000.
            base = static_cast<uint64_t>(data[0] << 8 | data[1]) << 4;
            break;
        case ExtendedLinear:
            NeedLength(line, type, length, 2);
            base = static_cast<uint64_t>(data[0] << 8 | data[1]) << 16;
            break;
        case StartSegment:
            NeedLength(line, type, length, 4);
            // CS 0x1234 with IP 0x0010 gives 0x12350.
            image.SetStartAddress(static_cast<uint32_t>((data[0] << 8 | data[1]) << 4) + (data[2] << 8 | data[3]));
            break;
        case StartLinear:
            NeedLength(line, type, length, 4);
            image.SetStartAddress(static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
                                  static_cast<uint32_t>(data[2]) << 8 | data[3]);
            break;
        default: throw RecordError(line, Text("image.hex.unknown-type", {{"type", ByteText(type)}}));
        }
    });
    if (!endLine)
        throw RecordError(0, Text("image.hex.no-end"));
    return image;
}
