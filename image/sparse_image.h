#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

// The data of a HEX or S-record file: runs of bytes at 32-bit addresses, with the gaps between
// them. A byte is given once: a record that overlaps earlier data is refused. The start address
// that a file may give is kept apart, to be told: no image holds it.
class SparseImage {
public:
    // Puts the bytes at address; RecordError naming the line when they overlap data already put
    // or reach past the 32-bit address space.
    void Put(std::size_t line, uint64_t address, std::span<const uint8_t> bytes);

    bool Empty() const { return runs_.empty(); }
    std::size_t DataBytes() const { return dataBytes_; }
    // The lowest address holding data, and one past the highest; nothing when empty.
    std::optional<uint32_t> Lowest() const;
    uint64_t End() const;
    // Contiguous runs by their start address; adjacent records are merged.
    const std::map<uint32_t, std::vector<uint8_t>>& Runs() const { return runs_; }

    void SetStartAddress(uint32_t address) { start_ = address; }
    std::optional<uint32_t> StartAddress() const { return start_; }

private:
    std::map<uint32_t, std::vector<uint8_t>> runs_;
    std::size_t dataBytes_ = 0;
    std::optional<uint32_t> start_;
};
