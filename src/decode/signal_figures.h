// The figures of a block's signal, for a user debugging the audio path: its level, the two
// tones as heard, the timing of its bits and the noise within its bursts.
#pragma once

#include "decode/reading.h"
#include "decode/tone_correlation.h"

namespace decode {

// Measures the block's signal (block.signal) from its frame as read, over its whole bytes; left
// unmeasured when too little of it was read or its samples are no longer held.
void measure_signal(const ToneCorrelation& correlation, double rate_hz, ReceivedBlock& block);

}  // namespace decode
