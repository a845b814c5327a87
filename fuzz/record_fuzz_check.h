#pragma once

#include "image/record_error.h"
#include "image/image_formats.h"
#include "image/rom_maker.h"
#include "image/sparse_image.h"
#include "fuzz/fuzz_check.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What a reader of a compiler's output promises for any input: RecordError, or data in separate
// runs within the 32-bit addresses that, written out again, read back the same; and an image made
// of it that holds every byte at its place, 0xFF elsewhere, and the trailer. Each data byte takes
// at least inputPerByte bytes of the input (two hex digits in the text formats); 0 where parts of
// the input may be loaded more than once (ELF segments sharing file bytes), which only the largest
// image bounds.
inline void CheckRecordReader(std::string_view text, const std::function<SparseImage(std::string_view)>& read,
                              const std::function<std::string(const SparseImage&)>& write,
                              std::size_t inputPerByte = 2)
{
    SparseImage image;
    try {
        image = read(text);
    } catch (const RecordError&) {
        return;
    }
    std::size_t bytes = 0;
    uint64_t lastEnd = 0;
    bool first = true;
    for (const auto& [address, run] : image.Runs()) {
        FuzzCheck(!run.empty(), "an empty run");
        FuzzCheck(first || address > lastEnd, "runs that overlap or touch");
        lastEnd = address + static_cast<uint64_t>(run.size());
        FuzzCheck(lastEnd <= uint64_t{1} << 32, "a run beyond the 32-bit addresses");
        bytes += run.size();
        first = false;
    }
    FuzzCheck(bytes == image.DataBytes(), "the byte count differs from the runs");
    FuzzCheck(inputPerByte ? bytes <= text.size() / inputPerByte : bytes <= MaxRomBody,
              "more data than the input spells");
    FuzzCheck(read(write(image)).Runs() == image.Runs(), "the data written out reads back otherwise");

    MadeRom rom;
    try {
        rom = MakeRom(text, {0x5A, 0x1234, std::nullopt, 2048});
    } catch (const RecordError&) {
        const uint64_t span = image.Empty() ? 0 : image.End() - *image.Lowest();
        const uint64_t pagesEnd = image.Empty() ? 0 : *image.Lowest() + (span + 2047) / 2048 * 2048;
        FuzzCheck(image.Empty() || span > MaxRomBody || pagesEnd > uint64_t{1} << 32,
                  "a readable input refused without a reason");
        return;
    }
    FuzzCheck(rom.Bytes.size() == rom.Pages * 2048 + 7, "the image is not whole pages and the trailer");
    FuzzCheck(rom.BaseAddress == *image.Lowest(), "the base address is not the lowest data address");
    std::size_t data = 0;
    for (const auto& [address, run] : image.Runs())
        for (std::size_t i = 0; i < run.size(); ++i, ++data)
            FuzzCheck(rom.Bytes[address - rom.BaseAddress + i] == run[i], "a data byte out of place");
    std::size_t erased = 0;
    for (std::size_t i = 0; i < rom.Bytes.size() - 7; ++i)
        erased += rom.Bytes[i] == 0xFF;
    FuzzCheck(rom.Bytes.size() - 7 - data <= erased, "a gap not filled with 0xFF");
    FuzzCheck(rom.Bytes[rom.Bytes.size() - 7] == 0x5A && rom.Bytes[rom.Bytes.size() - 6] == 0x34,
              "the trailer's type or version is wrong");
}
