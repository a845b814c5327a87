#pragma once

#include "image/record_error.h"
#include "image/image_formats.h"
#include "image/rom_maker.h"
#include "image/sparse_image.h"
#include "fuzz/fuzz_check.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What a reader of a compiler's output promises for any input: RecordError, or data in separate
// runs within the 32-bit addresses that, written out again, read back the same, with the same
// start address; and an image made of it that holds every byte at its place, 0xFF elsewhere, and
// the trailer, and never begins as a compiler's output would (a download would refuse it): such
// an input is refused. Each data byte takes at least inputPerByte bytes of the input (two hex
// digits in the text formats); 0 where parts of the input may be loaded more than once (ELF
// sections sharing file bytes), which only the largest image bounds.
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
    const SparseImage back = read(write(image));
    FuzzCheck(back.Runs() == image.Runs(), "the data written out reads back otherwise");
    FuzzCheck(back.StartAddress() == image.StartAddress(), "the start address written out reads back otherwise");

    // The image as it should be: the data at its place from the lowest address, 0xFF to the end of
    // the last 2048-byte page, the trailer; nothing where no image can be made of the data.
    const uint64_t span = image.Empty() ? 0 : image.End() - *image.Lowest();
    const uint64_t pagesEnd = image.Empty() ? 0 : *image.Lowest() + (span + 2047) / 2048 * 2048;
    const bool makeable = !image.Empty() && span <= MaxRomBody && pagesEnd <= uint64_t{1} << 32;
    std::string would;
    if (makeable) {
        const uint32_t base = *image.Lowest();
        would.assign(static_cast<std::size_t>(pagesEnd - base), '\xFF');
        for (const auto& [address, run] : image.Runs())
            std::copy(run.begin(), run.end(), would.begin() + (address - base));
        would += {'\x5A', '\x34', '\x12', static_cast<char>(base), static_cast<char>(base >> 8),
                  static_cast<char>(base >> 16), static_cast<char>(base >> 24)};
    }
    MadeRom rom;
    try {
        rom = MakeRom(text, {0x5A, 0x1234, std::nullopt, 2048});
    } catch (const RecordError&) {
        FuzzCheck(!makeable || DetectInputFormat(would) != InputFormat::Binary,
                  "a readable input refused without a reason");
        return;
    }
    const std::string_view made(reinterpret_cast<const char*>(rom.Bytes.data()), rom.Bytes.size());
    FuzzCheck(makeable && made == would, "the image is not the data with 0xFF in every gap and the trailer");
    FuzzCheck(DetectInputFormat(made) == InputFormat::Binary, "an image that a download would take for its input");
    FuzzCheck(rom.StartAddress == image.StartAddress(), "the image's start address is not the input's");
    FuzzCheck(rom.Bytes.size() == rom.Pages * 2048 + 7, "the image is not whole pages and the trailer");
    FuzzCheck(rom.BaseAddress == *image.Lowest(), "the base address is not the lowest data address");
}
