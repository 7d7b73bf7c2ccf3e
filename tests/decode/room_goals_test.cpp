// The rooms a receiver meets at desk distance, each built from its parts: how many of the twelve
// blocks of the test transmitter's message come back good through each, as a band, so that a
// gain shows as well as a loss; and never a block good with columns that were not sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "decode/room_synth.h"
#include "decode/signal_synth.h"

namespace {

struct RoomGoal {
    const char* name;
    room::Room room;
    int least_good, most_good;  // the band of good blocks, of 12
};

room::Room reverberant(double rt60_s, uint32_t seed) {
    room::Room r;
    r.tail_below_db = 10;
    r.rt60_s = rt60_s;
    r.seed = seed;
    return r;
}

room::Room bass_cut_reflections(uint32_t seed) {
    room::Room r;
    r.highpass_hz = 100;
    r.reflections = room::random_reflections(4, seed);
    r.seed = seed;
    return r;
}

room::Room desk_chain(double rt60_s, uint32_t seed) {
    room::Room r = reverberant(rt60_s, seed);
    r.highpass_hz = 200;
    r.lowpass_hz = 5000;
    r.reflections = room::random_reflections(3, seed + 100);
    r.noise_snr_db = 15;
    return r;
}

class RoomGoals : public testing::TestWithParam<RoomGoal> {};

TEST_P(RoomGoals, GivesItsBandOfGoodBlocksAndNoWrongOne) {
    const RoomGoal& goal = GetParam();
    const synth::Message message = synth::test_message();
    const std::vector<float> heard =
        room::through(goal.room, synth::to_float(synth::message_samples(message)), synth::kRateHz);
    const decode::Recording recording = decode::decode_samples(heard, synth::kRateHz);
    int good = 0;
    for (const decode::DecodedBlock& block : recording.blocks) {
        if (block.status != decode::BlockStatus::kOk) continue;
        ++good;
        const synth::Frame sent = synth::frame_for(message, block.index);
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), block.frame.begin()))
            << "block " << block.index << " good with a frame not sent";
    }
    int doubtful = 0;
    for (const decode::DecodedBlock& block : recording.blocks)
        doubtful += block.status == decode::BlockStatus::kDoubtful;
    std::printf("%s: %d of 12 good, %d doubtful\n", goal.name, good, doubtful);
    EXPECT_GE(good, goal.least_good);
    EXPECT_LE(good, goal.most_good);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, RoomGoals,
    testing::Values(RoomGoal{"Reverb10dBRt03", reverberant(0.3, 1), 12, 12},
                    RoomGoal{"Reverb10dBRt05", reverberant(0.5, 2), 12, 12},
                    RoomGoal{"Reverb10dBRt07", reverberant(0.7, 3), 12, 12},
                    RoomGoal{"Reverb10dBRt10", reverberant(1.0, 4), 12, 12},
                    RoomGoal{"BassCutReflectionsA", bass_cut_reflections(11), 12, 12},
                    RoomGoal{"BassCutReflectionsB", bass_cut_reflections(12), 12, 12},
                    RoomGoal{"BassCutReflectionsC", bass_cut_reflections(13), 12, 12},
                    RoomGoal{"DeskChainRt03", desk_chain(0.3, 21), 12, 12},
                    RoomGoal{"DeskChainRt06", desk_chain(0.6, 22), 12, 12},
                    RoomGoal{"DeskChainRt10", desk_chain(1.0, 23), 12, 12}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
