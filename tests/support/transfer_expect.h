// What a transfer must produce, built here from the rules alone and not from the transfer code:
// the block frame of a screen, the samples of a block, the samples of a whole message, and the
// port writes a run traced.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "data_area.h"
#include "pc/memory.h"

namespace testing_support {

using FrameBytes = std::array<std::uint8_t, 24>;

// Frame of screen `n` of a 288-column message: sync, control, 21 image bytes, checksum. Bit
// 7 - j of image byte 3r + g is 1 minus dot bit 6 - r of column 24n + 8g + j.
inline FrameBytes expected_frame(std::span<const std::uint8_t> char_buf, int n) {
    FrameBytes frame{};
    frame[0] = 0xAA;
    frame[1] = static_cast<std::uint8_t>(0xD0 | n | (n == 11 ? 0x20 : 0));
    for (int r = 0; r < 7; ++r)
        for (int g = 0; g < 3; ++g) {
            std::uint8_t byte = 0;
            for (int j = 0; j < 8; ++j) {
                const bool lit = (char_buf[24 * n + 8 * g + j] >> (6 - r)) & 1;
                if (!lit) byte |= static_cast<std::uint8_t>(0x80 >> j);
            }
            frame[2 + 3 * r + g] = byte;
        }
    std::uint8_t sum = 0;
    for (int i = 1; i <= 22; ++i) sum ^= frame[i];
    frame[23] = sum;
    return frame;
}

// One cycle of the low tone: 127.5 + 118.5 sin(2 pi k / 16) to the nearest integer, the two
// half-way values taken as 127 (k = 0) and 128 (k = 8).
inline std::array<std::uint8_t, 16> low_tone_cycle() {
    std::array<std::uint8_t, 16> cycle{};
    for (int k = 0; k < 16; ++k)
        cycle[k] = static_cast<std::uint8_t>(
            std::lround(127.5 + 118.5 * std::sin(2 * std::numbers::pi * k / 16)));
    cycle[0] = 127;
    cycle[8] = 128;
    return cycle;
}

// One cycle of the high tone: every other sample of the low tone's cycle.
inline std::array<std::uint8_t, 8> high_tone_cycle() {
    const auto low = low_tone_cycle();
    std::array<std::uint8_t, 8> cycle{};
    for (int k = 0; k < 8; ++k) cycle[k] = low[2 * k];
    return cycle;
}

inline constexpr std::uint8_t kExpectedLeadIn[88] = {
    127, 147, 170, 189, 199, 197, 183, 159, 128, 94, 65, 44, 35, 41, 60, 90,  //
    127, 165, 197, 220, 229, 222, 200, 167, 128, 87, 52, 28, 20, 27, 51, 85,  //
    127, 169, 205, 229, 238, 230, 206, 170, 128, 84, 48, 22, 14, 22, 47, 83,  //
    127, 171, 208, 233, 242, 234, 208, 171, 128, 82, 45, 20, 11, 19, 45, 82,  //
    127, 209, 244, 210, 128, 44,  10,  44,                                    //
    127, 210, 245, 210, 128, 44,  9,   44,                                    //
    127, 210, 245, 210, 128, 44,  9,   44};

inline constexpr std::uint8_t kExpectedClosing[88] = {
    127, 172, 210, 236, 245, 236, 210, 172, 128, 82, 44, 18, 9,  18, 44, 82,  //
    127, 172, 210, 236, 245, 236, 210, 172, 128, 82, 44, 18, 10, 19, 44, 82,  //
    127, 172, 209, 235, 243, 234, 209, 171, 128, 83, 46, 21, 13, 22, 47, 84,  //
    127, 170, 206, 230, 238, 229, 204, 169, 128, 86, 52, 29, 22, 31, 54, 88,  //
    127, 196, 224, 195, 128, 60,  35,  63,                                    //
    127, 188, 211, 184, 128, 74,  55,  79,                                    //
    127, 169, 182, 162, 128, 102, 99,  115};

inline constexpr int kExpectedLeader = 2048;
inline constexpr int kExpectedTail = 512;

// Every sample written for one block, counted from the first of the leader: leader, lead-in
// burst, two tone bursts per pair of bits (first bit low tone 2 or 4 cycles, second bit high
// tone 3 or 6 cycles), closing burst, silence tail. The block plays all but the last of them.
inline std::vector<std::uint8_t> expected_block_written(const FrameBytes& frame) {
    const auto low = low_tone_cycle();
    const auto high = high_tone_cycle();
    std::vector<std::uint8_t> s(kExpectedLeader, 85);
    s.insert(s.end(), std::begin(kExpectedLeadIn), std::end(kExpectedLeadIn));
    for (std::uint8_t byte : frame)
        for (int bit = 7; bit >= 1; bit -= 2) {
            const int low_cycles = (byte >> bit) & 1 ? 4 : 2;
            const int high_cycles = (byte >> (bit - 1)) & 1 ? 6 : 3;
            for (int c = 0; c < low_cycles; ++c) s.insert(s.end(), low.begin(), low.end());
            for (int c = 0; c < high_cycles; ++c) s.insert(s.end(), high.begin(), high.end());
        }
    s.insert(s.end(), std::begin(kExpectedClosing), std::end(kExpectedClosing));
    s.insert(s.end(), kExpectedTail, 127);
    return s;
}

inline std::vector<std::uint8_t> expected_block_played(const FrameBytes& frame) {
    std::vector<std::uint8_t> s = expected_block_written(frame);
    s.pop_back();
    return s;
}

// Everything the card plays for a complete transfer of `char_buf`: the twelve blocks in order.
inline std::vector<std::uint8_t> expected_transfer(std::span<const std::uint8_t> char_buf) {
    std::vector<std::uint8_t> all;
    for (int n = 0; n < 12; ++n) {
        const std::vector<std::uint8_t> block = expected_block_played(expected_frame(char_buf, n));
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

struct PortWrite {
    unsigned port;
    unsigned value;
    friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const PortWrite& w) {
    char text[24];
    std::snprintf(text, sizeof text, "out 0x%03X 0x%02X", w.port, w.value);
    return os << text;
}

// The `out` lines of a trace, in order, from the first line that begins with `from` on (the
// whole trace when `from` is empty).
inline std::vector<PortWrite> port_writes(const std::string& trace, const std::string& from = "") {
    std::vector<PortWrite> writes;
    std::istringstream lines(trace);
    std::string line;
    bool started = from.empty();
    while (std::getline(lines, line)) {
        if (!started) {
            started = line.rfind(from, 0) == 0;
            continue;
        }
        unsigned port = 0, value = 0;
        if (std::sscanf(line.c_str(), "out 0x%x 0x%x", &port, &value) == 2)
            writes.push_back({port, value});
    }
    return writes;
}

inline constexpr unsigned kCandidateBases[] = {0x220, 0x240, 0x260, 0x280};

// The reset pulses of the detection, base by base in order, up to the card at `found` (all
// four bases when there is none).
inline std::vector<PortWrite> expected_detection(std::optional<unsigned> found) {
    std::vector<PortWrite> writes;
    for (unsigned base : kCandidateBases) {
        writes.push_back({base + 0x6, 1});
        writes.push_back({base + 0x6, 0});
        if (found && base == *found) break;
    }
    return writes;
}

// Channel 1 set up for `count` + 1 bytes from physical address `address`, then the DSP told
// the rate and the count.
inline std::vector<PortWrite> expected_block_start(unsigned base, std::uint32_t address,
                                                   std::uint16_t count) {
    const unsigned low = address & 0xFF, high = (address >> 8) & 0xFF, page = address >> 16;
    const unsigned count_low = count & 0xFF, count_high = count >> 8;
    return {{0x0A, 0x05},
            {0x0C, 0x00},
            {0x0B, 0x49},
            {0x83, page},
            {0x02, low},
            {0x02, high},
            {0x03, count_low},
            {0x03, count_high},
            {0x0A, 0x01},
            {base + 0xC, 0x41},
            {base + 0xC, 0x2B},
            {base + 0xC, 0x11},
            {base + 0xC, 0x14},
            {base + 0xC, count_low},
            {base + 0xC, count_high}};
}

// Where block `count` + 1 bytes long is played from when the data area is at `segment`: the
// stream area, unless that run would leave its 64 KiB page (or starts at a page's first byte),
// and then BUFFER2.
inline std::uint32_t expected_play_address(std::uint16_t segment, std::uint16_t count) {
    const std::uint32_t stream = pc::physical_address(segment, offsetof(DataArea, BUFFER));
    const std::uint32_t room = (0x10000 - (stream & 0xFFFF)) & 0xFFFF;
    if (room > count) return stream;
    return pc::physical_address(segment, offsetof(DataArea, BUFFER2));
}

// Every port write of a complete transfer of `char_buf` with the card at `base`.
inline std::vector<PortWrite> expected_transfer_writes(unsigned base, std::uint16_t segment,
                                                       std::span<const std::uint8_t> char_buf) {
    std::vector<PortWrite> writes = expected_detection(base);
    writes.push_back({base + 0xC, 0xD1});
    for (int n = 0; n < 12; ++n) {
        const auto count = static_cast<std::uint16_t>(
            expected_block_written(expected_frame(char_buf, n)).size() - 2);
        const std::vector<PortWrite> block =
            expected_block_start(base, expected_play_address(segment, count), count);
        writes.insert(writes.end(), block.begin(), block.end());
    }
    return writes;
}

}  // namespace testing_support
