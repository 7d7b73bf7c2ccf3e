// The sweeps of hard synthetic recordings: each recording two blocks of a random message through
// a room (and, if given, a codec), decoded, and each block's status checked against the columns
// sent. QUELM_SWEEP_VERBOSE=1 prints every block and every doubtful one, with the bits a wrong
// block differs in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decode/room_synth.h"

namespace room {

struct SweepCounts {
    int recordings = 0;
    int blocks_sent = 0;
    int good = 0;
    int doubtful = 0;
    int doubtful_right = 0;               // of the doubtful, those whose frame was the one sent
    std::vector<std::string> wrong_good;  // what each block reported good with a wrong frame was
};

// What a recording goes through after the room: samples at `rate_hz` in, samples out and their
// rate set; false when that could not be done (which fails the sweep).
using AfterRoom = std::function<bool(uint32_t k, std::vector<float>& samples, int& rate_hz)>;

// Recordings first to first + count - 1, each through room_for(k) and then `after`, on a few
// threads.
SweepCounts sweep(uint32_t first, uint32_t count, const std::function<Room(uint32_t)>& room_for,
                  const AfterRoom& after = {});

// What the sweep counted, one line, and each wrong block on its own.
std::string summary(const std::string& name, const SweepCounts& counts);

}  // namespace room
