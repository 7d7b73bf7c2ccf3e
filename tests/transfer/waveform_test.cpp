// The samples of one block, built by the editor into its stream area in the virtual PC's memory,
// against the same block constructed here from the bit rule and the tone tables.
#include "transfer/waveform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "support/harness.h"
#include "support/transfer_expect.h"
#include "transfer/block_frame.h"

namespace {

using testing_support::expected_block_written;
using testing_support::expected_frame;
using testing_support::FrameBytes;
using testing_support::Harness;

// Feeds 24-byte frames to BUILD_WAVEFORM and checks the samples and the DATA_LENGTH it leaves in
// the editor's memory. A test puts a frame in place with build, then compares the stream with the
// expected construction through expect_block, or checks lengths and single regions against literal
// figures. Blocks within a test share one Harness, so each is built over the remains of the one
// before. The three terms add up to 13536 bytes, 48 more than the 13488 of the longest block
// checked here.
constexpr std::size_t kStreamBytes = 2048 + 88 + 11400;

// The stream area as the DMA controller sees it: from the first byte of BUFFER, in memory.
const std::uint8_t* stream(Harness& h) {
    // The pointer looks into live memory, so the next build changes what it shows; a test that
    // needs the old samples copies them out first.
    return h.pc().memory().data() +
           pc::physical_address(h.editor().data_segment, offsetof(DataArea, BUFFER));
}

// The copy starts at SYNC and runs on into the bytes behind it, so the frame's order must match
// the data area's. The stream is not cleared here.
void build(Harness& h, const FrameBytes& frame) {
    std::copy(frame.begin(), frame.end(), &h.d().SYNC);
    BUILD_WAVEFORM(h.editor());
}

FrameBytes uniform(std::uint8_t byte) {
    FrameBytes frame;
    frame.fill(byte);
    return frame;
}

FrameBytes screen_frame(std::uint8_t column, int n) {
    std::vector<std::uint8_t> message(kColumns, column);
    return expected_frame(message, n);
}

// Checks the written samples of `frame` against the construction, and DATA_LENGTH.
void expect_block(Harness& h, const FrameBytes& frame, const std::string& what) {
    build(h, frame);
    const std::vector<std::uint8_t> expected = expected_block_written(frame);
    // Must hold before the comparison below, which reads as many samples from memory as the
    // expected block has.
    ASSERT_LE(expected.size(), kStreamBytes) << what;
    // DATA_LENGTH is two less than the number of samples written, for example 13486 for a block of
    // 13488.
    EXPECT_EQ(h.d().DATA_LENGTH, expected.size() - 2) << what;
    const std::uint8_t* s = stream(h);
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), s);
    EXPECT_EQ(mismatch.first, expected.end())
        << what << ": first wrong sample at " << (mismatch.first - expected.begin()) << " of "
        << expected.size();
}

TEST(WaveformBuild, SamplesFollowTheBitRuleAndTheToneTables) {
    Harness h("");
    for (int n = 0; n < 12; ++n) {
        expect_block(h, screen_frame(kBlankColumn, n), "blank screen " + std::to_string(n));
        expect_block(h, screen_frame(0x7F, n), "lit screen " + std::to_string(n));
    }
    expect_block(h, uniform(0x00), "24 bytes 0x00");
    expect_block(h, uniform(0xFF), "24 bytes 0xFF");
    // The fixed seed gives the same 30 frames on every run, so a round named in a failure can be
    // repeated.
    std::mt19937 random(42);
    for (int round = 0; round < 30; ++round) {
        FrameBytes frame;
        for (std::uint8_t& b : frame) b = static_cast<std::uint8_t>(random());
        expect_block(h, frame, "random frame " + std::to_string(round));
    }
}

TEST(WaveformBuild, BlockLengths) {
    struct Case {
        const char* what;
        FrameBytes frame;
        std::uint16_t data_length;
    };
    // Literal lengths, independent of expected_block_written. A block is its 24 bytes' samples
    // plus 2734. The number of set bits alone does not decide a byte's length: one in 0x80 adds 32
    // to the 224 of 0x00 and four in 0xAA add 128, but three in 0xD0 add 80, not 96.
    const Case cases[] = {
        {"24 bytes 0x00 (D = 5376)", uniform(0x00), 8110},
        {"24 bytes 0xFF (D = 10752)", uniform(0xFF), 13486},
        {"24 bytes 0x80 (256 samples each)", uniform(0x80), 24 * 256 + 2734},
        {"24 bytes 0xAA (352 samples each)", uniform(0xAA), 24 * 352 + 2734},
        {"24 bytes 0xD0 (304 samples each)", uniform(0xD0), 24 * 304 + 2734},
        {"blank screen, block 0", screen_frame(kBlankColumn, 0), 13166},
        {"blank screen, block 7", screen_frame(kSpacingColumn, 7), 13166},
        {"blank screen, block 11", screen_frame(kBlankColumn, 11), 13166},
        {"lit screen, block 0", screen_frame(0x7F, 0), 8398},
        // 352 for SYNC, twice the 424 samples of 0xFB (control and checksum), 21 image bytes of
        // 224.
        {"lit screen, block 11", screen_frame(0x7F, 11), 352 + 2 * 424 + 21 * 224 + 2734},
    };
    Harness h("");
    for (const Case& c : cases) {
        build(h, c.frame);
        EXPECT_EQ(h.d().DATA_LENGTH, c.data_length) << c.what;
    }
}

TEST(WaveformBuild, TheLongestBlockEndsInsideFskDataAndTouchesNothingBehindIt) {
    // Needs a fresh Harness: the zeros checked below are memory that no earlier block has written.
    Harness h("");
    build(h, uniform(0xFF));
    const DataArea& d = h.d();
    EXPECT_EQ(d.FSK_DATA[11351], 127);  // the last byte of the silence tail
    EXPECT_TRUE(
        std::all_of(d.FSK_DATA + 11352, std::end(d.FSK_DATA), [](auto b) { return b == 0; }));
    EXPECT_TRUE(
        std::all_of(std::begin(d.BUFFER2), std::end(d.BUFFER2), [](auto b) { return b == 0; }));
}

TEST(WaveformBuild, AShortBlockLeavesTheLongerBlocksSamplesBehindItsTail) {
    Harness h("");
    build(h, uniform(0xFF));
    const std::vector<std::uint8_t> long_block(stream(h), stream(h) + kStreamBytes);
    const FrameBytes short_frame = screen_frame(0x7F, 0);
    expect_block(h, short_frame, "short after long");
    // Back from DATA_LENGTH to the samples written: 8398 + 2 = 8400, which leaves 5136 bytes of
    // the long block to compare.
    const std::size_t short_end = h.d().DATA_LENGTH + 2;
    EXPECT_TRUE(
        std::equal(long_block.begin() + short_end, long_block.end(), stream(h) + short_end));
    // Building the same frame over its own output must change nothing, the old samples behind the
    // tail included.
    const std::vector<std::uint8_t> first(stream(h), stream(h) + kStreamBytes);
    build(h, short_frame);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), stream(h))) << "rebuilt differently";
}

}  // namespace
