// Sweeps of hard synthetic recordings: rooms, early reflections, loudspeakers and microphone
// chains, noise. However hard the room, a block reported good carries the columns sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decode/decoder.h"
#include "decode/room_synth.h"
#include "decode/signal_synth.h"

namespace {

struct SweepCounts {
    int recordings = 0;
    int blocks_sent = 0;
    int good = 0;
    int doubtful = 0;
    std::vector<std::string> wrong_good;  // what each block reported good with a wrong frame was
};

// Recording `k` of a sweep: two blocks of a random message through a random hard room.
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

SweepCounts sweep(uint32_t first, uint32_t count) {
    std::vector<SweepCounts> parts(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    std::atomic<uint32_t> next{first};
    const bool verbose = std::getenv("QUELM_SWEEP_VERBOSE") != nullptr;
    const auto work = [&](SweepCounts& part) {
        for (uint32_t k; (k = next++) < first + count;) {
            std::mt19937 random(k);
            synth::Message message{};
            for (uint8_t& column : message) column = random() & 0x7F;
            const int first_block = static_cast<int>(random() % 11);
            const std::vector<float> heard = room::through(
                hard_room(k), synth::to_float(synth::message_samples(message, 2, first_block)),
                synth::kRateHz);
            const decode::Recording recording = decode::decode_samples(heard, synth::kRateHz);
            ++part.recordings;
            part.blocks_sent += 2;
            for (const decode::DecodedBlock& block : recording.blocks) {
                if (block.status == decode::BlockStatus::kDoubtful) {
                    ++part.doubtful;
                    if (verbose)
                        std::printf("doubtful recording %u block %d certainty %g\n", k, block.index,
                                    block.certainty);
                }
                if (block.status != decode::BlockStatus::kOk) continue;
                const synth::Frame sent = synth::frame_for(message, block.index);
                const bool right = std::equal(sent.begin(), sent.end(), block.frame.begin());
                if (right) ++part.good;
                std::ostringstream what;
                what << "recording " << k << " block " << block.index
                     << " read_by=" << static_cast<int>(block.read_by)
                     << " certainty=" << block.certainty << " snr=" << block.signal.snr_db;
                if (!right) {
                    for (int bit = 0; bit < 192; ++bit)
                        if (((sent[bit / 8] ^ block.frame[bit / 8]) >> (7 - bit % 8)) & 1)
                            what << " bit" << bit;
                    part.wrong_good.push_back(what.str());
                }
                if (verbose) std::printf("%s %s\n", right ? "right" : "WRONG", what.str().c_str());
            }
        }
    };
    std::vector<std::thread> workers;
    for (SweepCounts& part : parts) workers.emplace_back(work, std::ref(part));
    for (std::thread& worker : workers) worker.join();
    SweepCounts total;
    for (const SweepCounts& part : parts) {
        total.recordings += part.recordings;
        total.blocks_sent += part.blocks_sent;
        total.good += part.good;
        total.doubtful += part.doubtful;
        total.wrong_good.insert(total.wrong_good.end(), part.wrong_good.begin(),
                                part.wrong_good.end());
    }
    return total;
}

// A thousand recordings of two blocks each (about 40 s of the machine's time on two cores).
TEST(RoomSweep, NoBlockOfAThousandHardRoomsIsReportedGoodWithColumnsNotSent) {
    const SweepCounts counts = sweep(0, 1000);
    std::ostringstream wrong;
    for (const std::string& what : counts.wrong_good) wrong << "\n  " << what;
    EXPECT_EQ(counts.wrong_good.size(), 0u) << wrong.str();
    // The band of good blocks: a loss shows, and so does a gain (then narrow the band to it).
    EXPECT_GE(counts.good, 1950);
    EXPECT_LE(counts.good, 1972);
    EXPECT_LE(counts.doubtful, 10);
    std::printf("room sweep: %d recordings, %d blocks sent, %d good, %d doubtful\n",
                counts.recordings, counts.blocks_sent, counts.good, counts.doubtful);
}

}  // namespace
