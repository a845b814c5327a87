// Any bytes as an Intel HEX file for --make-rom: the reader, and the image made of what it read.

#include "common/hex_text.h"
#include "image/intel_hex.h"
#include "fuzz/record_fuzz_check.h"

#include <numeric>
#include <vector>

namespace {

std::string Record(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                                  static_cast<uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(static_cast<uint8_t>(0x100 - std::accumulate(bytes.begin(), bytes.end(), 0u)));
    std::string text = ":";
    for (const uint8_t b : bytes)
        text += ByteText(b);
    return text + "\n";
}

// Records of up to 16 bytes that never cross a 64 KiB boundary, each segment after its 04 record;
// the start address as a 05 record.
std::string Write(const SparseImage& image)
{
    std::string text;
    for (const auto& [start, run] : image.Runs()) {
        for (std::size_t i = 0; i < run.size();) {
            const uint64_t address = start + static_cast<uint64_t>(i);
            const std::size_t toBoundary = 0x10000 - (address & 0xFFFF);
            const std::size_t n = std::min({std::size_t{16}, run.size() - i, toBoundary});
            text += Record(4, 0, {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16)});
            text += Record(0, static_cast<uint16_t>(address), {run.begin() + i, run.begin() + i + n});
            i += n;
        }
    }
    if (const auto start = image.StartAddress())
        text += Record(5, 0, {static_cast<uint8_t>(*start >> 24), static_cast<uint8_t>(*start >> 16),
                              static_cast<uint8_t>(*start >> 8), static_cast<uint8_t>(*start)});
    return text + Record(1, 0, {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckRecordReader(std::string_view(reinterpret_cast<const char*>(data), size), ReadIntelHex, Write);
    return 0;
}
