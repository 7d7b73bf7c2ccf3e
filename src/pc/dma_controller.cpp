/*
 * Serves port accesses and the sample fetches of channel 1 from one set of registers. A program
 * clears the flip-flop, writes address and count as low and high bytes, and unmasks the channel.
 * Fetches then read at page plus current address, stepping the address up and the count down. When
 * the count passes 0, reach_terminal_count either reloads both from their base values or stops the
 * channel until address or count is written again.
 */
#include "pc/dma_controller.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {
constexpr std::uint8_t kChannelBits = 0x03;
constexpr std::uint8_t kChannel1 = 1;
constexpr std::uint8_t kMaskSetBit = 0x04;        // single mask: 1 masks, 0 unmasks
constexpr std::uint8_t kAutoInitBit = 0x10;       // mode: re-load base registers at terminal count
constexpr std::uint8_t kChannel1TcStatus = 0x02;  // status: channel 1 reached terminal count
}  // namespace

// Address and count, reads and writes, share one flip-flop, so an odd number of accesses leaves
// the next one on the high byte.
std::uint8_t DmaController::read_flip_flop_byte(std::uint16_t value) {
    const std::uint8_t byte = flip_flop_high_ ? static_cast<std::uint8_t>(value >> 8)
                                              : static_cast<std::uint8_t>(value & 0xFF);
    flip_flop_high_ = !flip_flop_high_;
    return byte;
}

void DmaController::write_flip_flop_byte(std::uint16_t& base, std::uint16_t& current,
                                         std::uint8_t value) {
    if (flip_flop_high_) {
        base = static_cast<std::uint16_t>((base & 0x00FF) | (value << 8));
    } else {
        base = static_cast<std::uint16_t>((base & 0xFF00) | value);
    }
    // Each byte reloads the whole current value from the base, dropping any progress: with base
    // 0x1234, writing 0x78 then 0x56 gives 0x1278, then 0x5678.
    current = base;
    flip_flop_high_ = !flip_flop_high_;
}

std::uint8_t DmaController::read(std::uint16_t port) {
    switch (port) {
        case dma_port::kChannel1Address:
            return read_flip_flop_byte(current_address_);
        case dma_port::kChannel1Count:
            return read_flip_flop_byte(current_count_);
        case dma_port::kStatus: {
            const std::uint8_t status = terminal_count_ ? kChannel1TcStatus : 0;
            terminal_count_ = false;
            return status;
        }
        case dma_port::kChannel1Page:
            return page_;
        default:
            return 0xFF;  // other channels are not wired
    }
}

void DmaController::write(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case dma_port::kChannel1Address:
            write_flip_flop_byte(base_address_, current_address_, value);
            finished_ = false;
            break;
        case dma_port::kChannel1Count:
            write_flip_flop_byte(base_count_, current_count_, value);
            finished_ = false;
            break;
        case dma_port::kSingleMask:
            // Bits 0-1 pick the channel: 0x05 masks channel 1, 0x01 unmasks it, and 0x06 changes
            // nothing here.
            if ((value & kChannelBits) == kChannel1) masked_ = (value & kMaskSetBit) != 0;
            break;
        case dma_port::kMode:
            if ((value & kChannelBits) == kChannel1) mode_ = value;
            break;
        case dma_port::kClearFlipFlop:
            flip_flop_high_ = false;
            break;
        case dma_port::kChannel1Page:
            page_ = value & 0x0F;
            break;  // 20-bit bus: bits 16 to 19
        default:
            break;
    }
}

std::optional<std::uint8_t> DmaController::fetch_channel1() {
    if (masked_ || finished_) return std::nullopt;
    const std::uint8_t byte = memory_.read(channel1_address());
    current_address_ = static_cast<std::uint16_t>(current_address_ + 1);  // wraps in the page
    // The test sees the count before the decrement, so a count of N yields N + 1 bytes. The
    // decrement comes first, so a reload is not disturbed by it.
    if (current_count_-- == 0) reach_terminal_count();
    return byte;
}

std::size_t DmaController::fetch_channel1_run(std::uint8_t* out, std::size_t max) {
    std::size_t given = 0;
    while (given < max && !masked_ && !finished_) {
        // A stretch that neither wraps in the page nor passes terminal count: one copy.
        const std::size_t to_wrap = 0x10000u - current_address_;
        // Widened before adding 1, so that a count of 0xFFFF gives 65536 instead of 0.
        const std::size_t to_terminal = static_cast<std::size_t>(current_count_) + 1;
        const std::size_t run = std::min({max - given, to_wrap, to_terminal});
        // Pages 0 to 15 of 64 KiB: a stretch inside one never leaves the 1 MiB of memory.
        std::memcpy(out + given, memory_.data() + channel1_address(), run);
        given += run;
        current_address_ = static_cast<std::uint16_t>(current_address_ + run);
        // A count of 3 with a run of 4 wraps to 0xFFFF, just as four single fetches leave it.
        current_count_ = static_cast<std::uint16_t>(current_count_ - run);
        if (run == to_terminal) reach_terminal_count();  // the count passed 0
    }
    return given;
}

void DmaController::reach_terminal_count() {
    terminal_count_ = true;
    // The mode is looked at only here, so changing the auto-initialise bit during a block decides
    // how that block ends.
    if (mode_ & kAutoInitBit) {
        current_address_ = base_address_;
        current_count_ = base_count_;
    } else {
        finished_ = true;
    }
}

}  // namespace pc
