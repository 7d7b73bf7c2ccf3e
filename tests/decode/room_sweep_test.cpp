// Sweeps of hard synthetic recordings: rooms, early reflections, loudspeakers and microphone
// chains, noise, codecs. However hard the room, a block reported good carries the columns sent.
#include "decode/room_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

// Recording `k` of the room sweep: a random hard room, its diffuse tail 6 to 16 dB under the
// direct sound in four of five.
room::Room hard_room(uint32_t k) {
    std::mt19937 random(k * 2654435761u + 1);
    std::uniform_real_distribution<double> unit(0, 1);
    room::Room r;
    r.seed = k + 1;
    r.highpass_hz = unit(random) < 0.6 ? 100 + 150 * unit(random) : 0;
    r.lowpass_hz = unit(random) < 0.4 ? 3400 + 1600 * unit(random) : 0;
    r.reflections = room::random_reflections(static_cast<int>(unit(random) * 6), k + 7);
    if (unit(random) < 0.8) {
        r.tail_below_db = 6 + 10 * unit(random);
        r.rt60_s = 0.3 + 0.7 * unit(random);
    }
    r.noise_snr_db = unit(random) < 0.6 ? 12 + 20 * unit(random) : 0;
    return r;
}

// A thousand recordings of two blocks each (about 40 s of the machine's time on two cores).
TEST(RoomSweep, NoBlockOfAThousandHardRoomsIsReportedGoodWithColumnsNotSent) {
    const room::SweepCounts counts = room::sweep(0, 1000, hard_room);
    const std::string summary = room::summary("room sweep", counts);
    EXPECT_EQ(counts.wrong_good.size(), 0u) << summary;
    // The band of good blocks: a loss shows, and so does a gain (then narrow the band to it).
    EXPECT_GE(counts.good, 1910);
    EXPECT_LE(counts.good, 1950);
    EXPECT_LE(counts.doubtful, 10);
    std::printf("%s\n", summary.c_str());
}

// Recording `k` of the harsh sweep: every room reverberant, its tail 0 to 10 dB under the direct
// sound (a microphone at desk distance and farther), with the rest of the hard rooms' parts.
room::Room harsh_room(uint32_t k) {
    std::mt19937 random(k * 2246822519u + 3);
    std::uniform_real_distribution<double> unit(0, 1);
    room::Room r;
    r.seed = k + 1;
    r.highpass_hz = unit(random) < 0.6 ? 100 + 150 * unit(random) : 0;
    r.lowpass_hz = unit(random) < 0.5 ? 3400 + 1600 * unit(random) : 0;
    r.reflections = room::random_reflections(static_cast<int>(unit(random) * 6), k + 11);
    r.tail_below_db = 10 * unit(random);
    r.rt60_s = 0.3 + 0.7 * unit(random);
    r.noise_snr_db = unit(random) < 0.6 ? 12 + 20 * unit(random) : 0;
    return r;
}

// A thousand recordings of two blocks each (about a minute of the machine's time on two cores).
// Through these rooms readings go wrong in ways the checksum cannot see: two or three swaps of
// two bits of one tone, and slips by a pair of bits that hold by chance.
TEST(RoomSweep, NoBlockOfAThousandHarshRoomsIsReportedGoodWithColumnsNotSent) {
    const room::SweepCounts counts = room::sweep(0, 1000, harsh_room);
    const std::string summary = room::summary("harsh room sweep", counts);
    EXPECT_EQ(counts.wrong_good.size(), 0u) << summary;
    EXPECT_GE(counts.good, 1465);
    EXPECT_LE(counts.good, 1505);
    EXPECT_LE(counts.doubtful, 20);
    std::printf("%s\n", summary.c_str());
}

}  // namespace
