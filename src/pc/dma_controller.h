// Channel 1 of an 8237 DMA controller with its page register, as the sound card uses it.
// The other channels' registers are accepted and ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pc/memory.h"

namespace pc {

namespace dma_port {
inline constexpr std::uint16_t kChannel1Address = 0x02;
inline constexpr std::uint16_t kChannel1Count = 0x03;
inline constexpr std::uint16_t kStatus = 0x08;  // read: terminal-count bits 0-3, cleared on read
inline constexpr std::uint16_t kSingleMask = 0x0A;
inline constexpr std::uint16_t kMode = 0x0B;
inline constexpr std::uint16_t kClearFlipFlop = 0x0C;
inline constexpr std::uint16_t kChannel1Page = 0x83;
}  // namespace dma_port

class DmaController {
  public:
    explicit DmaController(const Memory& memory) : memory_(memory) {}

    static bool claims(std::uint16_t port) {
        return port <= 0x0F || port == dma_port::kChannel1Page;
    }
    std::uint8_t read(std::uint16_t port);
    void write(std::uint16_t port, std::uint8_t value);

    // The device on channel 1 asks for its next byte: nothing while the channel is masked or
    // after terminal count. The address wraps inside its 64 KiB page and never carries into the
    // page register, as the chip does.
    std::optional<std::uint8_t> fetch_channel1();
    // The next bytes at once, as that many single fetches would give them, into `out` (at most
    // `max`): stops at terminal count (where an auto-initialised channel goes on from its
    // base) and when the channel gives nothing. Returns how many were given.
    std::size_t fetch_channel1_run(std::uint8_t* out, std::size_t max);

    bool channel1_masked() const { return masked_; }
    bool terminal_count_pending() const { return terminal_count_; }
    std::uint32_t channel1_address() const {
        return (static_cast<std::uint32_t>(page_) << 16) | current_address_;
    }
    std::uint16_t channel1_count() const { return current_count_; }

  private:
    // The count passed 0: the terminal-count bit, then auto-initialise or stop.
    void reach_terminal_count();

    std::uint8_t read_flip_flop_byte(std::uint16_t value);
    void write_flip_flop_byte(std::uint16_t& base, std::uint16_t& current, std::uint8_t value);

    const Memory& memory_;
    bool flip_flop_high_ = false;
    bool masked_ = true;
    bool terminal_count_ = false;  // status bit 1, cleared when the status is read
    bool finished_ = false;        // reached terminal count without auto-initialise
    std::uint8_t mode_ = 0;
    std::uint8_t page_ = 0;
    std::uint16_t base_address_ = 0, current_address_ = 0;
    std::uint16_t base_count_ = 0, current_count_ = 0;
};

}  // namespace pc
