// The receiver on synthesized signals in memory: whole messages, odd frames, cut transfers.
#include <gtest/gtest.h>

#include <cmath>

#include "decode/decoder.h"
#include "decode/signal_synth.h"

namespace {

using decode::BlockStatus;
using decode::Recording;

Recording decode_u8(const std::vector<uint8_t>& samples) {
    return decode::decode_samples(synth::to_float(samples), synth::kRateHz);
}

void expect_message(const Recording& recording, const synth::Message& message) {
    ASSERT_EQ(recording.blocks.size(), 12u);
    for (int b = 0; b < 12; ++b) {
        const decode::DecodedBlock& block = recording.blocks[b];
        EXPECT_EQ(block.status, BlockStatus::kOk) << "block " << b;
        EXPECT_EQ(block.index, b);
        EXPECT_EQ(block.last, b == 11);
        EXPECT_EQ(block.image.dots, synth::screen(message, b)) << "block " << b;
    }
    EXPECT_TRUE(recording.complete());
}

TEST(DecodeSignal, CleanMessageGivesEveryScreenAndItsStart) {
    const synth::Message message = synth::test_message();
    const Recording recording = decode_u8(synth::message_samples(message));
    expect_message(recording, message);
    const std::vector<size_t> offsets = synth::block_offsets(message);
    for (int b = 0; b < 12 && b < static_cast<int>(recording.blocks.size()); ++b) {
        EXPECT_NEAR(recording.blocks[b].start_s, offsets[b] / 11025.0, 0.0005) << "block " << b;
        EXPECT_EQ(recording.blocks[b].control, b == 11 ? 0xFB : 0xD0 + b);
    }
    EXPECT_EQ(recording.sign(), message);
}

}  // namespace
