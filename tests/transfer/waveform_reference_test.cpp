// The fast waveform loop pinned to a slow one written step by step as the routine reads: bit by
// bit, one cycle table copied per COUNT, the counters kept in the data area. Both build the same
// frames from the same memory, one block after another as a transfer does, and must leave the
// same stream area (also behind the block's tail, where an earlier block's samples stay), the
// same DATA_LENGTH and the same data area, but for the loop's counters LOOP_COUNT, MAINLOOP and
// COUNT, which no routine reads after it: the fast loop keeps them in registers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/transfer_expect.h"
#include "transfer/waveform.h"

namespace {

using testing_support::FrameBytes;
using testing_support::Harness;

void reference_build_waveform(Editor& e) {
    DataArea& d = e.d;
    std::uint8_t* out = d.FSK_DATA;
    const std::uint8_t* frame = &d.SYNC;
    for (d.LOOP_COUNT = 0; d.LOOP_COUNT < 24; ++d.LOOP_COUNT) {  // WAVE_LOOP
        std::uint8_t byte = frame[d.LOOP_COUNT];
        for (d.MAINLOOP = 4; d.MAINLOOP > 0; --d.MAINLOOP) {  // BIT_2_CYCLE
            d.COUNT = (byte & 0x80) ? 4 : 2;
            byte = static_cast<std::uint8_t>(byte << 1);
            for (; d.COUNT > 0; --d.COUNT, out += sizeof LOW_F)  // SETUP_LOW
                std::memcpy(out, LOW_F, sizeof LOW_F);
            d.COUNT = (byte & 0x80) ? 6 : 3;
            byte = static_cast<std::uint8_t>(byte << 1);
            for (; d.COUNT > 0; --d.COUNT, out += sizeof HIGH_F)  // SETUP_HIGH
                std::memcpy(out, HIGH_F, sizeof HIGH_F);
        }
    }
    std::memcpy(out, RAMP_DN, sizeof RAMP_DN);
    out += sizeof RAMP_DN;
    std::memset(out, 127, 512);
    out += 512;
    d.DATA_LENGTH = static_cast<std::uint16_t>(out - d.BUFFER - 2);
}

std::vector<std::uint8_t> area_without_waveform_counters(const DataArea& d) {
    std::vector<std::uint8_t> bytes(sizeof d);
    std::memcpy(bytes.data(), &d, sizeof d);
    std::memset(bytes.data() + offsetof(DataArea, LOOP_COUNT), 0, sizeof d.LOOP_COUNT);
    std::memset(bytes.data() + offsetof(DataArea, MAINLOOP), 0, sizeof d.MAINLOOP);
    std::memset(bytes.data() + offsetof(DataArea, COUNT), 0, sizeof d.COUNT);
    return bytes;
}

TEST(WaveformReference, FastLoopMatchesTheRoutineBlockAfterBlock) {
    // Frames of the transfer of typed messages, the extremes of every byte, and random ones, in
    // an order where short blocks follow long ones.
    std::vector<FrameBytes> frames;
    for (const std::string& text : {std::string(""), std::string("Quelm 1234 ABC xyz !@#")}) {
        Harness typed("F2 \"" + text + "\"");
        const std::vector<std::uint8_t> message(std::begin(typed.d().CHAR_BUF),
                                                std::end(typed.d().CHAR_BUF));
        for (int n = 0; n < 12; ++n) frames.push_back(testing_support::expected_frame(message, n));
    }
    std::mt19937 random(2024);
    for (const int fill : {0xFF, 0x00, 0xAA, 0x55, -1, 0xFF, -1, 0x00, -1}) {
        FrameBytes frame;
        for (std::uint8_t& byte : frame)
            byte = static_cast<std::uint8_t>(fill >= 0 ? fill : random());
        frames.push_back(frame);
    }
    Harness fast(""), slow("");
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        for (Harness* h : {&fast, &slow}) std::memcpy(&h->d().SYNC, frames[i].data(), 24);
        BUILD_WAVEFORM(fast.editor());
        reference_build_waveform(slow.editor());
        EXPECT_EQ(fast.d().DATA_LENGTH, slow.d().DATA_LENGTH);
        EXPECT_EQ(area_without_waveform_counters(fast.d()),
                  area_without_waveform_counters(slow.d()));
    }
}

}  // namespace
