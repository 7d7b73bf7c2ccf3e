// A block read from a stretch of samples made from the recording around it (the recording less
// its echo, or equalized), as a recording of its own: its tones tracked again, its opening found
// and its bits read by their crossings, and for an equalized stretch by their changes of tone.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "decode/reading.h"

namespace decode {

// Samples made from the recording around one block.
struct Region {
    int64_t first = 0;       // the sample of the recording heard[0] stands for
    int step = 1;            // samples of the recording a sample of heard stands for
    double tones_start = 0;  // where the block's tones start in the recording
    std::vector<double> heard;
};

// The block of the region whose opening is where the recording's was (not one before or after
// it) and whose frame holds, in samples of the recording, its reading marked as `by` and its
// figures measured on the region. `rate_hz` is the recording's. False when there is none; then
// `whole`, when given, is set to the last reading of all 24 bytes of that block whose frame did not
// hold, if there was one.
bool read_region(const Region& region, double rate_hz, ReadBy by, ReceivedBlock& block,
                 std::optional<ReceivedBlock>* whole = nullptr);

}  // namespace decode
