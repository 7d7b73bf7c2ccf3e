// A frame sounded again as the sender sounds it: every burst a sine of its tone that starts
// rising at its edge, for the stages that compare a reading with the recording it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode/frame.h"

namespace decode {

// The bursts of a frame as sent, at `low_cycle` samples a low cycle: the lead-in pair, then
// every bit, each burst's start and the last one's end (2 + 192 + 1 edges).
std::vector<double> burst_edges(const FrameBytes& frame, double sync_start, double low_cycle);

// The bursts at `edges` sounded from sample `from` for `count` samples (0 outside them).
void sound(const std::vector<double>& edges, double low_cycle, int64_t from, size_t count,
           std::vector<double>& out);

}  // namespace decode
