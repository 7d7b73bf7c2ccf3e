// An equalizer for a block that no other reading gives: a linear filter trained by least squares
// to turn what was heard back into the block as sent, from the known opening (the lead-in and
// the sync byte) and the bits a first reading decided, however many of those were wrong; the
// block is then read again from the recording through it.
#pragma once

#include <cstdint>
#include <vector>

#include "decode/reading.h"
#include "decode/tone_correlation.h"

namespace decode {

// The stretch of the recording around a block, equalized: `samples` start at sample `first`.
struct Equalized {
    int64_t first = 0;
    std::vector<float> samples;
};

// Trains the equalizer on `tentative` (a reading of all 24 bytes, its edges where it found them)
// over its block, and gives the block's stretch through it. False when the stretch is not all
// held or the filter could not be trained.
bool equalize_block(const ToneCorrelation& correlation, const ReceivedBlock& tentative,
                    double rate_hz, Equalized& out);

}  // namespace decode
