// The reading of a block's bits by the lengths of its bursts between zero crossings: the first
// reading of every block, and the only one a clean recording needs.
#pragma once

#include <cstddef>
#include <vector>

#include "decode/opening.h"
#include "decode/reading.h"
#include "decode/tone_runs.h"

namespace decode {

// Reads the bits of the block whose sync byte's first burst is runs[first], each burst measured
// against the low cycle found in its opening and followed byte by byte. Stops at the first burst
// that is missing, too faint, of the wrong length or not followed by a burst of the other tone.
// `delay_samples` is how late the band filter makes the crossings.
Reading read_by_crossings(const std::vector<ToneRun>& runs, size_t first, const Opening& opening,
                          double nominal_low_cycle, double delay_samples, ReceivedBlock& block);

// Where a block whose tones start at tones_start (as the crossings place them) and whose leader
// is `leader` samples long begins in the recording.
double block_start(double tones_start, double delay_samples, double leader);

}  // namespace decode
