/*
 * Keeps data as sorted runs that neither overlap nor touch. Put finds the neighbours of the new
 * bytes, refuses an overlap, and otherwise extends, adds or joins runs. Lowest and End rely on
 * that order and read just the first and last run.
 */
#include "image/sparse_image.h"

#include "common/hex_text.h"
#include "common/text.h"
#include "image/record_error.h"


namespace {
constexpr uint64_t AddressSpace = uint64_t{1} << 32;
}  // namespace

void SparseImage::Put(std::size_t line, uint64_t address, std::span<const uint8_t> bytes)
{
    // Keeps empty runs out of the map, whatever their address.
    if (bytes.empty())
        return;
    const uint64_t end = address + bytes.size();
    if (end > AddressSpace)
        throw RecordError(line, Text("image.data-beyond-32-bit", {{"address", AddressText(address)}}));
    // next is the first run starting after address and previous the last one starting at or before
    // it, so only these two need checking to detect an overlap.
    auto next = runs_.upper_bound(static_cast<uint32_t>(address));
    const bool overlapsNext = next != runs_.end() && next->first < end;
    auto previous = next == runs_.begin() ? runs_.end() : std::prev(next);
    const bool overlapsPrevious = previous != runs_.end() && previous->first + previous->second.size() > address;
    if (overlapsNext || overlapsPrevious) {
        // The lowest doubly given address: with a run at 0x100 to 0x10F, 8 bytes put at 0x10C
        // report 0x10C, and 8 put at 0xFC report 0x100.
        const uint64_t at = overlapsPrevious ? address : next->first;
        throw RecordError(line, Text("image.data-overlap", {{"address", AddressText(at)}}));
    }
    dataBytes_ += bytes.size();
    if (previous != runs_.end() && previous->first + previous->second.size() == address) {
        previous->second.insert(previous->second.end(), bytes.begin(), bytes.end());
    } else {
        previous = runs_.emplace(static_cast<uint32_t>(address), std::vector<uint8_t>(bytes.begin(), bytes.end()))
                       .first;
    }
    // The new bytes closed the gap to next, so both become one run. Inserting into a map leaves
    // its iterators valid, so next can still be used.
    if (next != runs_.end() && next->first == end) {
        previous->second.insert(previous->second.end(), next->second.begin(), next->second.end());
        runs_.erase(next);
    }
}

std::optional<uint32_t> SparseImage::Lowest() const
{
    if (runs_.empty())
        return std::nullopt;
    return runs_.begin()->first;
}

// 64 bits wide because data up to the last address ends at 0x100000000.
uint64_t SparseImage::End() const
{
    if (runs_.empty())
        return 0;
    const auto& last = *runs_.rbegin();
    return last.first + static_cast<uint64_t>(last.second.size());
}
