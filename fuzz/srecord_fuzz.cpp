// Any bytes as a Motorola S-record file for --make-rom: the reader, and the image made of what it
// read.

#include "common/hex_text.h"
#include "image/srecord.h"
#include "fuzz/record_fuzz_check.h"

#include <numeric>
#include <vector>

namespace {

std::string Record(char type, uint32_t address, const std::vector<uint8_t>& data, int addressBytes = 4)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(addressBytes + data.size() + 1)};
    for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(address >> shift));
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(static_cast<uint8_t>(~std::accumulate(bytes.begin(), bytes.end(), 0u)));
    std::string text = {'S', type};
    for (const uint8_t b : bytes)
        text += ByteText(b);
    return text + "\n";
}

// S3 records of up to 16 bytes, then S7 with the start address, or with none the count (S5, or
// S6 past 16 bits) that ends the file.
std::string Write(const SparseImage& image)
{
    std::string text;
    uint32_t records = 0;
    for (const auto& [start, run] : image.Runs())
        for (std::size_t i = 0; i < run.size(); i += 16, ++records)
            text += Record('3', static_cast<uint32_t>(start + i),
                           {run.begin() + i, run.begin() + std::min(run.size(), i + 16)});
    if (const auto start = image.StartAddress())
        return text + Record('7', *start, {});
    return text + (records > 0xFFFF ? Record('6', records, {}, 3) : Record('5', records, {}, 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckRecordReader(std::string_view(reinterpret_cast<const char*>(data), size), ReadSRecords, Write);
    return 0;
}
