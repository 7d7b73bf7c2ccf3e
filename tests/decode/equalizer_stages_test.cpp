// The equalizer's stages on blocks synthesized for them: a block whose path changes while it is
// sent, followed by the filter trained along the block where one filter for the whole block is
// not enough, and a block read through the filter the block before it was read with, when it
// has no reading of its own to train on.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "decode/amplitude_reading.h"
#include "decode/equalized_reading.h"
#include "decode/equalizer.h"
#include "decode/opening.h"
#include "decode/region_reading.h"
#include "decode/room_synth.h"
#include "decode/signal_format.h"
#include "decode/signal_synth.h"
#include "decode/sounding.h"
#include "decode/tone_tracker.h"

namespace {

// Where the sync byte of the first block after sample `after` starts in `samples`, read by the
// tones' complex amplitudes from the opening the crossings find.
double sync_start_after(const std::vector<float>& samples, double after) {
    decode::ToneTracker tracker(synth::kRateHz);
    tracker.feed(samples);
    decode::Opening opening;
    for (size_t at = 0; at < tracker.runs().size(); ++at) {
        if (tracker.runs()[at].start < after ||
            !decode::match_opening(tracker.runs(), at, tracker.energy(), decode::kLowCycleSamples,
                                   false, opening))
            continue;
        decode::AmplitudeReading reading(tracker.correlation(), decode::kLowCycleSamples, opening);
        decode::ReceivedBlock block;
        double end = 0;
        reading.read(tracker.runs()[at + 2].start, 1.0, true, block, end);
        return block.edges[0];
    }
    return -1;
}

// A reading of all 24 bytes of `frame` whose sync byte starts at sync_start.
decode::ReceivedBlock whole_reading(const synth::Frame& frame, double sync_start) {
    decode::ReceivedBlock block;
    std::copy(frame.begin(), frame.end(), block.frame.begin());
    block.bytes_received = decode::kFrameBytes;
    block.edges[0] = sync_start;
    return block;
}

// What the equalized stretch leaves of the block as sent, against the block's power.
double left_over(const decode::Equalized& equalized, const synth::Frame& frame, double sync_start) {
    decode::FrameBytes bytes{};
    std::copy(frame.begin(), frame.end(), bytes.begin());
    const std::vector<double> edges =
        decode::burst_edges(bytes, sync_start, decode::kLowCycleSamples);
    std::vector<double> sent;
    decode::sound(edges, decode::kLowCycleSamples, equalized.first, equalized.samples.size(), sent);
    double error = 0, power = 0;
    for (size_t n = 0; n < sent.size(); ++n) {
        error += (equalized.samples[n] - sent[n]) * (equalized.samples[n] - sent[n]);
        power += sent[n] * sent[n];
    }
    return error / power;
}

bool reads_frame(const decode::Equalized& equalized, double tones_start,
                 const synth::Frame& frame) {
    decode::Region region;
    region.first = equalized.first;
    region.tones_start = tones_start;
    region.heard.assign(equalized.samples.begin(), equalized.samples.end());
    decode::ReceivedBlock block;
    return decode::read_region(region, synth::kRateHz, decode::ReadBy::kEqualized, block) &&
           std::equal(frame.begin(), frame.end(), block.frame.begin());
}

// Block 5 of the test message through a reflection 8 ms late whose gain turns from +0.9 to -0.9
// while the block is sent (a speaker or a listener moving), as no one filter for the whole block
// can take off; `sync` is where its sync byte starts.
std::vector<float> block_through_changing_path(const synth::Frame& frame, double& sync) {
    std::vector<float> clean = synth::to_float(synth::block_samples(frame));
    clean.resize(clean.size() + 4000, clean.back());
    sync = sync_start_after(clean, 0);
    const size_t delay = 88;
    const double from = sync, to = sync + 10000;
    std::vector<float> heard(clean.size());
    for (size_t n = 0; n < clean.size(); ++n) {
        const double t = std::clamp((static_cast<double>(n) - from) / (to - from), 0.0, 1.0);
        heard[n] =
            clean[n] + (n >= delay ? static_cast<float>(0.9 - 1.8 * t) * clean[n - delay] : 0.0f);
    }
    return heard;
}

TEST(Equalizer, FollowsAPathThatChangesAcrossTheBlock) {
    const synth::Frame frame = synth::frame_for(synth::test_message(), 5);
    double sync = 0;
    decode::ToneTracker tracker(synth::kRateHz);
    tracker.feed(block_through_changing_path(frame, sync));
    ASSERT_GT(sync, 0);
    const decode::ReceivedBlock tentative = whole_reading(frame, sync);
    decode::Equalized whole, along;
    ASSERT_TRUE(decode::equalize_block(tracker.correlation(), tentative, synth::kRateHz,
                                       decode::Training::kWholeBlock, nullptr, whole));
    ASSERT_TRUE(decode::equalize_block(tracker.correlation(), tentative, synth::kRateHz,
                                       decode::Training::kAlongBlock, nullptr, along));
    // One filter for the whole block leaves more than twice as much and misreads the block.
    EXPECT_LT(left_over(along, frame, sync), left_over(whole, frame, sync) / 2);
    const double tones = sync - decode::kPairLowCycles * decode::kLowCycleSamples;
    EXPECT_FALSE(reads_frame(whole, tones, frame));
    EXPECT_TRUE(reads_frame(along, tones, frame));
}

// Trained on a reading two bits off in one place of two bytes (a frame that holds, as the
// checksum cannot see the change), the pieces along the block still give the block as sent:
// none of them is trained on the samples it gives, so none can bend them toward the bits it
// was trained on.
TEST(Equalizer, AlongTheBlockReadsWhatWasSentNotWhatItWasTrainedOn) {
    const synth::Frame frame = synth::frame_for(synth::test_message(), 5);
    double sync = 0;
    decode::ToneTracker tracker(synth::kRateHz);
    tracker.feed(block_through_changing_path(frame, sync));
    ASSERT_GT(sync, 0);
    synth::Frame misread = frame;
    misread[6] ^= 0x04;
    misread[7] ^= 0x04;
    decode::Equalized along;
    ASSERT_TRUE(decode::equalize_block(tracker.correlation(), whole_reading(misread, sync),
                                       synth::kRateHz, decode::Training::kAlongBlock, nullptr,
                                       along));
    const double tones = sync - decode::kPairLowCycles * decode::kLowCycleSamples;
    EXPECT_TRUE(reads_frame(along, tones, frame));
    EXPECT_FALSE(reads_frame(along, tones, misread));
}

TEST(Equalizer, ReadsABlockThroughTheFilterOfTheBlockBefore) {
    const synth::Message message = synth::test_message();
    const synth::Frame first = synth::frame_for(message, 3), second = synth::frame_for(message, 4);
    std::vector<float> clean = synth::to_float(synth::message_samples(message, 2, 3));
    clean.resize(clean.size() + 4000, clean.back());
    const double first_sync = sync_start_after(clean, 0);
    const double second_sync = sync_start_after(clean, first_sync + 2000);
    ASSERT_GT(first_sync, 0);
    ASSERT_GT(second_sync, first_sync);
    room::Room path;
    path.highpass_hz = 150;
    path.reflections = {{5, 0.4}, {13, -0.3}};
    path.noise_snr_db = 30;
    decode::ToneTracker tracker(synth::kRateHz);
    tracker.feed(room::through(path, clean, synth::kRateHz));
    decode::Equalized trained;
    ASSERT_TRUE(decode::equalize_block(tracker.correlation(), whole_reading(first, first_sync),
                                       synth::kRateHz, decode::Training::kWholeBlock, nullptr,
                                       trained));
    const double second_tones = second_sync - decode::kPairLowCycles * decode::kLowCycleSamples;
    // The first block's filter reads the second as it is.
    decode::Equalized carried_through;
    ASSERT_TRUE(decode::equalize_with(tracker.correlation(), trained.filter, second_tones,
                                      synth::kRateHz, carried_through));
    EXPECT_TRUE(reads_frame(carried_through, second_tones, second));
    // With no reading of its own and no filter carried, the equalizer has nothing to go by.
    std::optional<decode::EqualizerFilter> carried;
    decode::ReceivedBlock block;
    EXPECT_FALSE(decode::read_equalized(tracker.correlation(), synth::kRateHz, second_tones,
                                        std::nullopt, carried, block));
    carried = trained.filter;
    ASSERT_TRUE(decode::read_equalized(tracker.correlation(), synth::kRateHz, second_tones,
                                       std::nullopt, carried, block));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), block.frame.begin()));
    EXPECT_EQ(block.read_by, decode::ReadBy::kEqualized);
    EXPECT_NEAR(block.edges[0], second_sync, decode::kLowCycleSamples / 4.0);
}

}  // namespace
