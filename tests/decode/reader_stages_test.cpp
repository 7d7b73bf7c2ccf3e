// The block reader's stages on blocks synthesized for them: the least-squares solver on known
// and singular systems and on a filter it must recover, and the weighing of a frame read against
// the frames its checksum cannot tell from it (two bits, two swaps, a slip by a pair); the
// reading by the tones' complex amplitudes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "decode/amplitude_reading.h"
#include "decode/block_reader.h"
#include "decode/frame_certainty.h"
#include "decode/least_squares.h"
#include "decode/opening.h"
#include "decode/room_synth.h"
#include "decode/selector.h"
#include "decode/signal_format.h"
#include "decode/signal_synth.h"
#include "decode/tone_tracker.h"
#include "support/transfer_expect.h"

namespace {

TEST(LeastSquares, SolvesAKnownToeplitzSystem) {
    // T = [[4, 1, 0.5], [1, 4, 1], [0.5, 1, 4]]; x = (1, -2, 3) gives b = T x.
    const std::vector<double> row{4, 1, 0.5}, b{4 - 2 + 1.5, 1 - 8 + 3, 0.5 - 2 + 12};
    std::vector<double> x;
    ASSERT_TRUE(decode::solve_toeplitz(row, b, x));
    ASSERT_EQ(x.size(), 3u);
    EXPECT_NEAR(x[0], 1, 1e-12);
    EXPECT_NEAR(x[1], -2, 1e-12);
    EXPECT_NEAR(x[2], 3, 1e-12);
}

TEST(LeastSquares, RefusesSingularAndMalformedSystems) {
    std::vector<double> x{7};
    EXPECT_FALSE(
        decode::solve_toeplitz(std::vector<double>{1, 1, 1}, std::vector<double>{1, 2, 3}, x));
    EXPECT_FALSE(decode::solve_toeplitz(std::vector<double>{0, 0}, std::vector<double>{1, 1}, x));
    EXPECT_FALSE(decode::solve_toeplitz(std::vector<double>{1, 2}, std::vector<double>{1, 1}, x));
    EXPECT_FALSE(decode::solve_toeplitz(std::vector<double>{1, 0}, std::vector<double>{1}, x));
    EXPECT_EQ(x, std::vector<double>{7});  // left as it was
}

TEST(LeastSquares, RecoversAnEchoFromTheNormalEquationsOfAFilter) {
    // Noise through a direct path and an echo of -0.6 at 7 samples: the filter fitted to it by
    // least squares is that path.
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, 1);
    std::vector<double> sent(20000), heard(sent.size());
    for (double& s : sent) s = noise(random);
    for (size_t n = 0; n < sent.size(); ++n) heard[n] = sent[n] - 0.6 * (n >= 7 ? sent[n - 7] : 0);
    constexpr size_t kTaps = 12;
    std::vector<double> row(kTaps), right(kTaps), path;
    for (size_t k = 0; k < kTaps; ++k)
        for (size_t n = k; n < sent.size(); ++n) {
            row[k] += sent[n] * sent[n - k];
            right[k] += heard[n] * sent[n - k];
        }
    ASSERT_TRUE(decode::solve_toeplitz(row, right, path));
    for (size_t k = 0; k < kTaps; ++k)
        EXPECT_NEAR(path[k], k == 0 ? 1.0 : k == 7 ? -0.6 : 0.0, 0.03) << "tap " << k;
}

TEST(Selector, DecidesWhichReadingCountsAndWhetherItIsGood) {
    using decode::Choice;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        bool holds, first, agrees, others_held;
        double certainty;
        Choice choice;
    };
    const Row rows[] = {
        // A frame that does not hold never counts.
        {false, true, false, false, 50, Choice::kNotCounted},
        {false, false, true, false, 50, Choice::kNotCounted},
        // The first reading, alone in holding: it counts.
        {true, true, false, false, 50, Choice::kGood},
        // The first reading, another holding with another frame and none agreeing: neither.
        {true, true, false, true, 50, Choice::kNotCounted},
        // A later reading that held alone may hold by chance: not counted; borne out, it counts.
        {true, false, false, false, 50, Choice::kNotCounted},
        {true, false, true, false, 50, Choice::kGood},
        {true, false, true, true, 50, Choice::kGood},
        {true, true, true, true, 50, Choice::kGood},
        // Counted, but not sure: doubtful, also when it could not be weighed.
        {true, true, false, false, 2.9, Choice::kDoubtful},
        {true, false, true, false, -4, Choice::kDoubtful},
        {true, true, false, false, kNaN, Choice::kDoubtful},
        {true, true, false, false, decode::kDoubtfulBelow, Choice::kGood},
        // Not counted stays not counted, however sure.
        {true, false, false, true, 2.9, Choice::kNotCounted},
    };
    for (const Row& row : rows) {
        decode::ReadingFacts facts;
        facts.holds = row.holds;
        facts.first = row.first;
        facts.agrees = row.agrees;
        facts.others_held = row.others_held;
        facts.certainty = row.certainty;
        EXPECT_EQ(decode::select_reading(facts), row.choice)
            << "holds " << row.holds << ", first " << row.first << ", agrees " << row.agrees
            << ", others held " << row.others_held << ", certainty " << row.certainty;
    }
}

// The blocks a reader finds in samples, with the tracker whose sums they were read from.
struct Read {
    decode::ToneTracker tracker{synth::kRateHz};
    std::vector<decode::ReceivedBlock> blocks;
};

void read_blocks(const std::vector<float>& samples, Read& read) {
    read.tracker.feed(samples);
    decode::ReaderMemory memory;
    decode::BlockReader reader(synth::kRateHz, read.tracker.delay_samples(), memory);
    reader.read(read.tracker.runs(), read.tracker.energy(), read.tracker.correlation(), true,
                static_cast<double>(samples.size()));
    read.blocks = reader.take_blocks();
}

// The frame with bit `a` and bit `b` flipped: the checksum holds for both when they are in one
// place of two bytes.
decode::FrameBytes flipped(decode::FrameBytes frame, int a, int b) {
    frame[a / 8] ^= 0x80 >> (a % 8);
    frame[b / 8] ^= 0x80 >> (b % 8);
    return frame;
}

// The bit `place` (0 for the first sent) of byte `byte`.
int bit_at(int byte, int place) {
    return 8 * byte + place;
}
bool bit_set(const decode::FrameBytes& frame, int bit) {
    return (frame[bit / 8] >> (7 - bit % 8)) & 1;
}

// The frame with bits `a` and `a + 2` swapped in two image bytes whose two bits differ, the
// same places in both: four bits the checksum cannot see, every burst after each swap in time.
decode::FrameBytes two_swaps(decode::FrameBytes frame) {
    for (int place = 0; place + 2 < 8; ++place) {
        std::vector<int> bytes;
        for (int byte = decode::kFirstImageByte; byte < decode::kChecksumByte; ++byte)
            if (bit_set(frame, bit_at(byte, place)) != bit_set(frame, bit_at(byte, place + 2)))
                bytes.push_back(byte);
        if (bytes.size() < 2) continue;
        for (const int byte : {bytes[0], bytes.back()})
            frame = flipped(frame, bit_at(byte, place), bit_at(byte, place + 2));
        return frame;
    }
    ADD_FAILURE() << "no two bytes to swap bits in";
    return frame;
}

class FrameCertainty : public testing::TestWithParam<double> {};

TEST_P(FrameCertainty, TheFrameSentIsSureAndFramesTheChecksumCannotTellFromItAreNot) {
    // Screens 3 and 4 of the test message, through a room with one reflection of the given gain
    // at 12 ms and a little noise.
    room::Room path;
    path.reflections = {{12, GetParam()}};
    path.noise_snr_db = 30;
    const std::vector<float> samples = room::through(
        path, synth::to_float(synth::message_samples(synth::test_message(), 2, 3)), synth::kRateHz);
    Read read;
    read_blocks(samples, read);
    ASSERT_EQ(read.blocks.size(), 2u);
    for (const decode::ReceivedBlock& block : read.blocks) {
        const int index = decode::control_index(block.frame[1]);
        const synth::Frame sent = synth::frame_for(synth::test_message(), index);
        ASSERT_TRUE(std::equal(sent.begin(), sent.end(), block.frame.begin()));
        EXPECT_GT(decode::frame_certainty(read.tracker.correlation(), block, synth::kRateHz),
                  decode::kDoubtfulBelow * 3)
            << "block " << index;
        // Read as if two bits in the top row of columns 5 and 7 came out the other way, and as
        // if the reading were least sure of them: the frame sent, among those weighed against
        // it, explains the recording better.
        decode::ReceivedBlock two_bits = block;
        const int a = 8 * (decode::kFirstImageByte + 5) + 7,
                  b = 8 * (decode::kFirstImageByte + 7) + 7;
        two_bits.frame = flipped(block.frame, a, b);
        ASSERT_TRUE(decode::checksum_holds(two_bits.frame));
        two_bits.margins.fill(1.0);
        two_bits.margins[a] = two_bits.margins[b] = 0.01;
        EXPECT_LT(decode::frame_certainty(read.tracker.correlation(), two_bits, synth::kRateHz), 0)
            << "block " << index;
        // Read as if two pairs of bits of one tone had swapped in two bytes, however sure the
        // reading was of each bit.
        decode::ReceivedBlock swapped = block;
        swapped.frame = two_swaps(block.frame);
        ASSERT_TRUE(decode::checksum_holds(swapped.frame));
        EXPECT_LT(decode::frame_certainty(read.tracker.correlation(), swapped, synth::kRateHz), 0)
            << "block " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Reflections, FrameCertainty, testing::Values(0.0, 0.5, -0.7),
                         [](const auto& info) {
                             return "Gain" + std::to_string(static_cast<int>(info.index));
                         });

// A block whose two swaps (see two_swaps) are each sounded half way: the four low bursts three
// cycles long, leaning a few samples toward the values sent. The reading gets the frame sent,
// but the frame four bits away, which the checksum passes, explains the recording nearly as
// well: the weighing is not sure of it.
TEST(SwappedFrame, NearlyAsLikelyAsTheFrameReadMakesItNotSure) {
    const synth::Frame sent = synth::frame_for(synth::test_message(), 5);
    decode::FrameBytes frame;
    std::copy(sent.begin(), sent.end(), frame.begin());
    const decode::FrameBytes other = two_swaps(frame);
    const auto low = testing_support::low_tone_cycle();
    const auto high = testing_support::high_tone_cycle();
    constexpr int kLeanSamples = 3;
    std::vector<uint8_t> samples(testing_support::kExpectedLeader, 85);
    samples.insert(samples.end(), std::begin(testing_support::kExpectedLeadIn),
                   std::end(testing_support::kExpectedLeadIn));
    for (int bit = 0; bit < decode::kFrameBits; bit += 2) {
        const bool one = bit_set(frame, bit), half_way = one != bit_set(other, bit);
        const size_t low_samples = half_way ? 3 * low.size() + (one ? kLeanSamples : -kLeanSamples)
                                            : (one ? 4 : 2) * low.size();
        for (size_t n = 0; n < low_samples; ++n) samples.push_back(low[n % low.size()]);
        for (int c = 0; c < (bit_set(frame, bit + 1) ? 6 : 3); ++c)
            samples.insert(samples.end(), high.begin(), high.end());
    }
    samples.insert(samples.end(), std::begin(testing_support::kExpectedClosing),
                   std::end(testing_support::kExpectedClosing));
    samples.insert(samples.end(), testing_support::kExpectedTail - 1, 127);
    room::Room path;
    path.noise_snr_db = 30;
    Read read;
    read_blocks(room::through(path, synth::to_float(samples), synth::kRateHz), read);
    ASSERT_EQ(read.blocks.size(), 1u);
    ASSERT_TRUE(std::equal(sent.begin(), sent.end(), read.blocks[0].frame.begin()));
    EXPECT_LT(decode::frame_certainty(read.tracker.correlation(), read.blocks[0], synth::kRateHz),
              decode::kDoubtfulBelow);
}

// The all-lit screen (every image bit 0) read as if the reading had slipped by a pair in the
// middle: three pairs of zeros read as a pair of ones and a pair of zeros, which lasts as long,
// so that every later burst is in time, one bit pair late, and the closing burst (four low
// cycles and three high ones, as a 1 and a 0 are) read as the last pair. Only the block's end
// tells the two frames apart.
TEST(SlippedFrame, ThatReadTheClosingBurstAsItsLastPairIsNotSure) {
    room::Room path;
    path.reflections = {{8, 0.3}};
    path.noise_snr_db = 30;
    const std::vector<float> samples = room::through(
        path, synth::to_float(synth::message_samples(synth::test_message(), 1, 0)), synth::kRateHz);
    Read read;
    read_blocks(samples, read);
    ASSERT_EQ(read.blocks.size(), 1u);
    decode::ReceivedBlock block = read.blocks[0];
    const synth::Frame sent = synth::frame_for(synth::test_message(), 0);
    ASSERT_TRUE(std::equal(sent.begin(), sent.end(), block.frame.begin()));
    EXPECT_GT(decode::frame_certainty(read.tracker.correlation(), block, synth::kRateHz),
              decode::kDoubtfulBelow);
    std::vector<bool> bits;
    for (int bit = 0; bit < decode::kFrameBits; ++bit) bits.push_back(bit_set(block.frame, bit));
    const int at = 8 * 12 + 1;  // a high bit, where six zero bits begin
    ASSERT_EQ(std::count(bits.begin() + at, bits.begin() + at + 6, true), 0);
    std::vector<bool> slipped(bits.begin(), bits.begin() + at);
    for (const bool bit : {true, true, false, false}) slipped.push_back(bit);
    slipped.insert(slipped.end(), bits.begin() + at + 6, bits.end());
    for (const bool bit : {true, false}) slipped.push_back(bit);  // the closing burst
    ASSERT_EQ(slipped.size(), static_cast<size_t>(decode::kFrameBits));
    block.frame = {};
    for (int bit = 0; bit < decode::kFrameBits; ++bit)
        if (slipped[static_cast<size_t>(bit)]) block.frame[bit / 8] |= 0x80 >> (bit % 8);
    EXPECT_LT(decode::frame_certainty(read.tracker.correlation(), block, synth::kRateHz),
              decode::kDoubtfulBelow);
}

// A block whose frame has one bit flipped after its checksum was made, read by the tones'
// complex amplitudes alone, clean and through a reflection: the reading gives the bytes as
// sounded, flipped bit and all, from the opening the crossings found.
class AmplitudeReadingOfABlock : public testing::TestWithParam<double> {};

TEST_P(AmplitudeReadingOfABlock, ReadsTheBitsAsSounded) {
    synth::Frame sent = synth::frame_for(synth::test_message(), 5);
    const int flipped_bit = 8 * (decode::kFirstImageByte + 9) + 3;
    sent[flipped_bit / 8] ^= 0x80 >> (flipped_bit % 8);
    room::Room path;
    if (GetParam() != 0) path.reflections = {{12, GetParam()}};
    path.noise_snr_db = 30;
    const std::vector<float> samples =
        room::through(path, synth::to_float(synth::block_samples(sent)), synth::kRateHz);
    decode::ToneTracker tracker(synth::kRateHz);
    tracker.feed(samples);
    const double nominal_low_cycle = decode::kLowCycleSamples;  // at the nominal rate
    decode::Opening opening;
    size_t at = 0;
    while (at < tracker.runs().size() &&
           !decode::match_opening(tracker.runs(), at, tracker.energy(), nominal_low_cycle, false,
                                  opening))
        ++at;
    ASSERT_LT(at, tracker.runs().size()) << "no opening in the crossings";
    decode::AmplitudeReading reading(tracker.correlation(), nominal_low_cycle, opening);
    decode::ReceivedBlock block;
    double end = 0;
    const decode::Reading bits = reading.read(tracker.runs()[at + 2].start, 1.0, true, block, end);
    EXPECT_EQ(bits.count, decode::kFrameBits);
    EXPECT_FALSE(bits.ran_out);
    EXPECT_EQ(block.read_by, decode::ReadBy::kChanges);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), block.frame.begin()));
    EXPECT_FALSE(decode::checksum_holds(block.frame));
    EXPECT_NEAR(block.speed, 1.0, 0.01);
    EXPECT_GT(block.weakest_bit, 0.05);
    EXPECT_NEAR(end, block.edges[decode::kFrameBits], 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Paths, AmplitudeReadingOfABlock, testing::Values(0.0, 0.5),
                         [](const auto& info) {
                             return info.index == 0 ? std::string("Clean")
                                                    : std::string("Reflection");
                         });

}  // namespace
