// The virtual PC's 1 MiB of memory, addressed by 20-bit physical addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

inline constexpr std::size_t kMemoryBytes = 1u << 20;

// Physical address of segment:offset, as the 8086 forms it (16 * segment + offset).
constexpr std::uint32_t physical_address(std::uint16_t segment, std::uint16_t offset) {
    return (static_cast<std::uint32_t>(segment) << 4) + offset;
}

class Memory {
  public:
    Memory() : bytes_(kMemoryBytes, 0) {}

    std::uint8_t read(std::uint32_t address) const { return bytes_[address & (kMemoryBytes - 1)]; }
    void write(std::uint32_t address, std::uint8_t value) {
        bytes_[address & (kMemoryBytes - 1)] = value;
    }
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace pc
