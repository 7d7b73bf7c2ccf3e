// The virtual PC's 1 MiB of memory, addressed by 20-bit physical addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace pc {

inline constexpr std::size_t kMemoryBytes = 1u << 20;

// Physical address of segment:offset, as the 8086 forms it (16 * segment + offset).
constexpr std::uint32_t physical_address(std::uint16_t segment, std::uint16_t offset) {
    return (static_cast<std::uint32_t>(segment) << 4) + offset;
}

// Zero-filled by the system as pages are first touched, so that the run costs only the memory
// the program uses.
class Memory {
  public:
    Memory() : bytes_(static_cast<std::uint8_t*>(std::calloc(kMemoryBytes, 1))) {
        if (!bytes_) throw std::bad_alloc();
    }
    Memory(const Memory& other) : Memory() { *this = other; }
    Memory& operator=(const Memory& other) {
        if (this != &other) std::memcpy(bytes_.get(), other.bytes_.get(), kMemoryBytes);
        return *this;
    }

    std::uint8_t read(std::uint32_t address) const { return bytes_[address & (kMemoryBytes - 1)]; }
    void write(std::uint32_t address, std::uint8_t value) {
        bytes_[address & (kMemoryBytes - 1)] = value;
    }
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }

  private:
    struct Free {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
};

}  // namespace pc
