// The levels every sound device plays (the window's, --play's): queued samples in order, the
// last level held through a gap, the priming a drop keeps, the ramp to silence, the wake at a
// position, and the bell mixed whole over silence, never over a held level.
#include "host/playback/level_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using host::playback::LevelStream;
constexpr unsigned kStreamRateHz = 11025;
constexpr std::uint8_t kStreamSilence = pc::kSilenceLevel;

// The next `count` levels the device is given.
std::vector<std::uint8_t> stream_levels(LevelStream& stream, std::size_t count) {
    std::vector<std::uint8_t> levels(count);
    bool woke = false, more = false;
    std::size_t got = 0;
    while (got < count) got += stream.fill(std::span(levels).subspan(got), woke, more);
    return levels;
}

// The same as the device's 16-bit samples, the bell mixed in.
std::vector<std::int16_t> device_samples(LevelStream& stream, std::size_t count) {
    const std::vector<std::uint8_t> levels = stream_levels(stream, count);
    std::vector<std::int16_t> samples(count);
    stream.to_device(levels, samples.data());
    return samples;
}

TEST(LevelStream, QueuedSamplesPlayInOrderAndTheLastLevelIsHeldThroughAGap) {
    LevelStream stream(kStreamRateHz);
    EXPECT_FALSE(stream.audible());
    const std::vector<std::uint8_t> block = {200, 60, 180};
    EXPECT_EQ(stream.queue(block), 0u);
    EXPECT_EQ(stream.queue(block), 3u);
    EXPECT_EQ(stream_levels(stream, 8),
              (std::vector<std::uint8_t>{200, 60, 180, 200, 60, 180, 180, 180}));
    EXPECT_EQ(stream.taken(), 6u);
    EXPECT_TRUE(stream.idle());
    EXPECT_TRUE(stream.holds_sound());  // the gap holds 180, no sudden drop to silence
    EXPECT_TRUE(stream.audible());
}

TEST(LevelStream, TheRampToSilenceTakesFiveMillisecondsAfterWhatIsQueued) {
    LevelStream stream(kStreamRateHz);
    stream.queue(std::vector<std::uint8_t>(10, 228));
    stream.ramp_to_silence();
    const std::vector<std::uint8_t> levels = stream_levels(stream, 10 + 60);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(levels[i], 228) << i;
    const auto ramp = static_cast<std::size_t>(0.005 * kStreamRateHz);  // 55 samples
    for (std::size_t i = 11; i < 10 + ramp; ++i) EXPECT_LE(levels[i], levels[i - 1]) << i;
    EXPECT_GT(levels[10 + ramp / 2], kStreamSilence);
    EXPECT_EQ(levels[10 + ramp - 1], kStreamSilence);
    EXPECT_FALSE(stream.holds_sound());
    EXPECT_FALSE(stream.audible());
    // The ramp takes no place in the stream: positions count the card's samples alone.
    EXPECT_EQ(stream.taken(), 10u);
    EXPECT_EQ(stream.queued(), 10u);
}

TEST(LevelStream, ADropKeepsThePrimingAndRampsFromWhereItIs) {
    LevelStream stream(kStreamRateHz);
    stream.prime(0.01);  // 110 samples of the held level (silence) while the device starts
    const auto primed = stream.queued();
    EXPECT_EQ(primed, 110u);
    stream.queue(std::vector<std::uint8_t>(500, 30));
    stream_levels(stream, 20);
    stream.drop_queued();
    EXPECT_EQ(stream.queued(), primed);  // the priming stays, the card's samples are gone
    stream_levels(stream, primed - 20);
    EXPECT_TRUE(stream.idle());
    EXPECT_FALSE(stream.holds_sound());
}

TEST(LevelStream, AWakeStopsTheFillJustAfterItsSample) {
    LevelStream stream(kStreamRateHz);
    stream.queue(std::vector<std::uint8_t>(100, 150));
    stream.wake_when_taken(40, true);
    std::vector<std::uint8_t> levels(100);
    bool woke = false, more = false;
    EXPECT_EQ(stream.fill(levels, woke, more), 40u);
    EXPECT_TRUE(woke);
    EXPECT_TRUE(more);
    EXPECT_EQ(stream.fill(levels, woke, more), 100u);  // no wake asked for: the whole span
    EXPECT_FALSE(woke);
    stream.wake_when_taken(200, false);
    stream.cancel_wake();
    stream.fill(levels, woke, more);
    EXPECT_FALSE(woke);
}

TEST(LevelStream, TheBellSoundsWholeOverSilenceAndWaitsForAHeldLevelToRamp) {
    const auto bell_samples = static_cast<std::size_t>(0.12 * kStreamRateHz);
    const auto toned_from = [](const std::vector<std::int16_t>& samples, std::size_t from) {
        std::size_t toned = 0;
        for (std::size_t i = from; i < samples.size(); ++i) toned += samples[i] != 0;
        return toned;
    };
    {
        // Over silence: a square tone from the sample after the first silent one, never at
        // rest while it sounds, then silence again.
        LevelStream stream(kStreamRateHz);
        stream.bell();
        EXPECT_TRUE(stream.audible());
        const std::vector<std::int16_t> samples = device_samples(stream, bell_samples + 50);
        EXPECT_EQ(samples[0], 0);
        EXPECT_EQ(toned_from(samples, 1), bell_samples);
        for (std::size_t i = 1; i <= bell_samples; ++i) ASSERT_NE(samples[i], 0) << i;
        EXPECT_FALSE(stream.audible());
    }
    {
        // After an aborted transfer the stream holds the card's last level: it ramps to
        // silence at once, with no tone over the ramp, and then the bell sounds whole.
        LevelStream stream(kStreamRateHz);
        stream.queue(std::vector<std::uint8_t>(5, 240));
        stream_levels(stream, 5);
        stream.bell();
        const std::vector<std::int16_t> samples = device_samples(stream, 200 + bell_samples);
        const auto ramp = static_cast<std::size_t>(0.005 * kStreamRateHz);
        EXPECT_LT(samples[0], (240 - kStreamSilence) * 256);
        for (std::size_t i = 1; i < ramp; ++i) ASSERT_LE(samples[i], samples[i - 1]) << i;
        EXPECT_EQ(samples[ramp - 1], 0);
        EXPECT_EQ(toned_from(samples, ramp), bell_samples);
    }
}

TEST(LevelStream, RestingAtSilenceIsCountedInTheSamplesGivenToTheDevice) {
    LevelStream stream(kStreamRateHz);
    stream.queue(std::vector<std::uint8_t>(10, 200));
    device_samples(stream, 10);
    EXPECT_FALSE(stream.rested_for(0.001));
    stream.ramp_to_silence();
    device_samples(stream, 100);  // the ramp, then silence
    device_samples(stream, kStreamRateHz / 10);
    EXPECT_TRUE(stream.rested_for(0.05));
    EXPECT_FALSE(stream.rested_for(1));
    stream.queue(std::vector<std::uint8_t>(1, 100));  // sound again: the rest starts over
    device_samples(stream, 1);
    EXPECT_FALSE(stream.rested_for(0.001));
}

}  // namespace
