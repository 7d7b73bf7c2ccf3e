// A block read from the recording through the equalizer (see equalizer.h): first through the
// filter that let the last block be read, then through one trained on a reading of the block's
// own, trained again on what the block equalized reads as while that changes, and last trained
// piece by piece along the block.
#pragma once

#include <optional>

#include "decode/equalizer.h"
#include "decode/reading.h"
#include "decode/region_reading.h"
#include "decode/tone_correlation.h"

namespace decode {

// The stretch equalized as a region of the block whose tones start at tones_start.
Region equalized_region(const Equalized& equalized, double tones_start);

// The block whose tones start at tones_start, from `tentative` (a reading of all 24 bytes whose
// frame failed, or none) and `last_filter` (the memory of the filter that read the last block;
// set to the one that reads this block). False when no equalized reading gives a frame that
// holds.
bool read_equalized(const ToneCorrelation& correlation, double rate_hz, double tones_start,
                    const std::optional<ReceivedBlock>& tentative,
                    std::optional<EqualizerFilter>& last_filter, ReceivedBlock& block);

}  // namespace decode
