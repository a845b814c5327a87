#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The device's program memory as the pages committed to it, keyed by the address each was
// written at. Not locked: the simulator guards it.
class SimFlash {
public:
    static constexpr uint8_t Erased = 0xFF;

    void Write(uint32_t address, const std::vector<uint8_t>& page) { pages_[address] = page; }
    void Erase() { pages_.clear(); }

    std::optional<std::vector<uint8_t>> Page(uint32_t address) const;
    // The bytes of [address, address + length), Erased where nothing was written. Where pages
    // overlap (a variant that counts addresses in other units than bytes), the higher page wins.
    std::vector<uint8_t> Read(uint32_t address, size_t length) const;
    // From the lowest written address to the end of the highest page; length 0 when blank.
    void Extent(uint32_t& start, uint64_t& length) const;
    const std::map<uint32_t, std::vector<uint8_t>>& Pages() const { return pages_; }

private:
    std::map<uint32_t, std::vector<uint8_t>> pages_;
};
