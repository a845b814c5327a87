#include "image/srecord.h"

#include "common/text.h"
#include "image/record_error.h"
#include "image/record_lines.h"

#include <span>
#include <vector>

namespace {
// Address width of each record type S0..S9; 0 for S4, which is reserved.
constexpr std::size_t AddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
}  // namespace

SparseImage ReadSRecords(std::string_view text)
{
    SparseImage image;
    uint64_t dataRecords = 0;
    std::size_t endLine = 0;
    bool countedLast = false;
    ForEachRecordLine(text, [&](std::size_t line, std::string_view record) {
        if (endLine)
            throw RecordError(line, Text("image.srec.after-end", {{"end-line", endLine}}));
        if (record.size() < 2 || record[0] != 'S' || record[1] < '0' || record[1] > '9' || record[1] == '4')
            throw RecordError(line, Text("image.srec.bad-start"));
        const int type = record[1] - '0';
        const std::vector<uint8_t> bytes = RecordBytes(line, record.substr(2));
        const std::size_t width = AddressBytes[type];
        if (bytes.size() < 1 + width + 1 || bytes.size() != 1u + bytes[0])
            throw RecordError(line, Text("image.record.length-mismatch"));
        CheckRecordSum(line, bytes, SumComplement::Ones);
        uint64_t address = 0;
        for (std::size_t i = 0; i < width; ++i)
            address = address << 8 | bytes[1 + i];
        const std::span<const uint8_t> data(bytes.data() + 1 + width, bytes.size() - 2 - width);
        countedLast = type == 5 || type == 6;
        switch (type) {
        case 1:
        case 2:
        case 3:
            image.Put(line, address, data);
            ++dataRecords;
            break;
        case 5:
        case 6:
            // The count field holds only the low 16 or 24 bits of the count.
            if (!data.empty() || address != (dataRecords & ((uint64_t{1} << (8 * width)) - 1)))
                throw RecordError(line, Text("image.srec.count-mismatch",
                                             {{"type", type}, {"counted", address}, {"read", dataRecords}}));
            break;
        case 7:
        case 8:
        case 9:
            if (!data.empty())
                throw RecordError(line, Text("image.srec.end-with-data", {{"type", type}}));
            image.SetStartAddress(static_cast<uint32_t>(address));
            endLine = line;
            break;
        default: break;  // S0: the header, free text
        }
    });
    // A count that matches, last, shows the file whole as an end record would (srec_cat ends so
    // when it has no start address to write).
    if (!endLine && !countedLast)
        throw RecordError(0, Text("image.srec.no-end"));
    return image;
}
