/*
 * Runs many synthetic recordings through rooms and the decoder on a few threads, and tallies how
 * the decoder's verdicts compare with what was sent. Workers draw recording numbers from one
 * shared atomic counter, and each counts into its own SweepCounts, so the tallies need no lock.
 * They are added up once every worker has been joined. A recording's content depends on its number
 * alone, so a failure can be reproduced by sweeping just that number.
 */
#include "decode/room_sweep.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>

#include "decode/decoder.h"
#include "decode/signal_synth.h"

namespace room {

namespace {

// The bits in which a frame read differs from the one sent.
std::string differing_bits(const synth::Frame& sent, const decode::FrameBytes& read) {
    // Bits are numbered from the top bit of byte 0 across the 24 bytes: bit 10 is in byte 1,
    // shifted down by 5. Equal frames give an empty string.
    std::ostringstream bits;
    for (int bit = 0; bit < 192; ++bit)
        if (((sent[bit / 8] ^ read[bit / 8]) >> (7 - bit % 8)) & 1) bits << " bit" << bit;
    return bits.str();
}

void add(SweepCounts& total, const SweepCounts& part) {
    total.recordings += part.recordings;
    total.blocks_sent += part.blocks_sent;
    total.good += part.good;
    total.doubtful += part.doubtful;
    total.doubtful_right += part.doubtful_right;
    total.wrong_good.insert(total.wrong_good.end(), part.wrong_good.begin(), part.wrong_good.end());
}

}  // namespace

SweepCounts sweep(uint32_t first, uint32_t count, const std::function<Room(uint32_t)>& room_for,
                  const AfterRoom& after) {
    // hardware_concurrency() may return 0 when the count is unknown; the clamp still leaves one
    // worker.
    std::vector<SweepCounts> parts(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    std::atomic<uint32_t> next{first};
    const bool verbose = std::getenv("QUELM_SWEEP_VERBOSE") != nullptr;
    const auto work = [&](SweepCounts& part) {
        for (uint32_t k; (k = next++) < first + count;) {
            std::mt19937 random(k);
            synth::Message message{};
            for (uint8_t& column : message) column = random() & 0x7F;
            // At most 10, so that the second of the two blocks is at most block 11, the last of a
            // message.
            const int first_block = static_cast<int>(random() % 11);
            std::vector<float> heard = through(
                room_for(k), synth::to_float(synth::message_samples(message, 2, first_block)),
                synth::kRateHz);
            int rate_hz = synth::kRateHz;
            ++part.recordings;
            part.blocks_sent += 2;
            // A recording that could not be made is listed among the wrong good blocks, so a check
            // that this list is empty fails instead of passing on fewer recordings.
            if (after && !after(k, heard, rate_hz)) {
                part.wrong_good.push_back("recording " + std::to_string(k) + " could not be made");
                continue;
            }
            const decode::Recording recording = decode::decode_samples(heard, rate_hz);
            for (const decode::DecodedBlock& block : recording.blocks) {
                if (block.status != decode::BlockStatus::kOk &&
                    block.status != decode::BlockStatus::kDoubtful)
                    continue;
                const synth::Frame sent = synth::frame_for(message, block.index);
                const bool right = std::equal(sent.begin(), sent.end(), block.frame.begin());
                const bool good = block.status == decode::BlockStatus::kOk;
                std::ostringstream what;
                what << "recording " << k << " block " << block.index
                     << " read_by=" << static_cast<int>(block.read_by)
                     << " certainty=" << block.certainty << " snr=" << block.signal.snr_db
                     << differing_bits(sent, block.frame);
                if (good && right) ++part.good;
                if (good && !right) part.wrong_good.push_back(what.str());
                if (!good) {
                    ++part.doubtful;
                    if (right) ++part.doubtful_right;
                }
                if (verbose)
                    std::printf("%s %s %s\n", good ? "good" : "doubtful", right ? "right" : "WRONG",
                                what.str().c_str());
            }
        }
    };
    std::vector<std::thread> workers;
    // std::ref is needed because a thread copies its arguments. The references stay valid as parts
    // is not resized after this.
    for (SweepCounts& part : parts) workers.emplace_back(work, std::ref(part));
    for (std::thread& worker : workers) worker.join();
    SweepCounts total;
    for (const SweepCounts& part : parts) add(total, part);
    return total;
}

std::string summary(const std::string& name, const SweepCounts& counts) {
    std::ostringstream text;
    text << name << ": " << counts.recordings << " recordings, " << counts.blocks_sent
         << " blocks sent, " << counts.good << " good, " << counts.doubtful << " doubtful ("
         << counts.doubtful_right << " of them right), " << counts.wrong_good.size()
         << " wrong good";
    for (const std::string& what : counts.wrong_good) text << "\n  " << what;
    return text.str();
}

}  // namespace room
