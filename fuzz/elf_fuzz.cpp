// Any bytes as an ELF file for --make-rom: the reader, and the image made of what it read.

#include "image/elf_file.h"
#include "fuzz/record_fuzz_check.h"
#include "tests/support/elf_bytes.h"

namespace {

// One loaded segment per run, at its address.
std::string Write(const SparseImage& image)
{
    std::vector<ElfSegment> segments;
    for (const auto& [address, run] : image.Runs())
        segments.push_back({address, address, run});
    return ElfFile(segments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckRecordReader(std::string_view(reinterpret_cast<const char*>(data), size), ReadElf, Write, 0);
    return 0;
}
