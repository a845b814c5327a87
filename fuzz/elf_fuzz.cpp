// Any bytes as an ELF file for --make-rom: the reader, and the image made of what it read.

#include "image/elf_file.h"
#include "fuzz/record_fuzz_check.h"
#include "tests/support/elf_bytes.h"

namespace {

// As a linker lays a program out: a segment of headers at address 0 that no section covers, then
// one loaded segment per run whose section leaves out the padding behind it. Neither the headers
// nor the padding may read back.
std::string Write(const SparseImage& image)
{
    std::vector<ElfSegment> segments = {{0, 0, {0x7F, 'E', 'L', 'F'}}};
    for (const auto& [address, run] : image.Runs()) {
        const uint32_t size = static_cast<uint32_t>(run.size());
        std::vector<uint8_t> bytes = run;
        if (uint64_t{address} + size + 4 <= uint64_t{1} << 32)
            bytes.resize(size + 4, 0);
        segments.push_back({address, address, bytes, 0, 1, {{".text", 0, size}}});
    }
    return ElfFile(segments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckRecordReader(std::string_view(reinterpret_cast<const char*>(data), size), ReadElf, Write, 0);
    return 0;
}
