// An equalizer for a block that no other reading gives: a linear filter trained by least squares
// to turn what was heard back into the block as sent, from the known opening (the lead-in and
// the sync byte) and the bits a reading decided, however many of those were wrong; the block is
// then read again from the recording through it. The filter is drawn toward one trained before
// where the block says little of it (the last block's: the room does not change between
// blocks), and it can be trained piece by piece along the block, each piece on the bits either
// side of it (never on those it gives), to follow a path that changes while the block is sent.
#pragma once

#include <cstdint>
#include <vector>

#include "decode/equalizer_filter.h"
#include "decode/reading.h"
#include "decode/tone_correlation.h"

namespace decode {

// The stretch of the recording around a block, equalized: `samples` start at sample `first` and
// stand for every `step`-th sample of the recording (the equalizer works at about the nominal
// rate). `filter` is the whole block's (trained, or the one it was equalized with).
struct Equalized {
    int64_t first = 0;
    int step = 1;
    std::vector<float> samples;
    EqualizerFilter filter;
};

enum class Training {
    kWholeBlock,  // one filter for the whole block
    kAlongBlock,  // a filter for each piece of the block, trained on the pieces around it
};

// Trains the equalizer on `tentative` (a reading of all 24 bytes, its edges where it found them)
// over its block, drawn toward `prior` when there is one (a filter of the same rate), and gives
// the block's stretch through it. False when the stretch is not all held or the filter could not
// be trained.
bool equalize_block(const ToneCorrelation& correlation, const ReceivedBlock& tentative,
                    double rate_hz, Training training, const EqualizerFilter* prior,
                    Equalized& out);

// The stretch of the block whose tones start at tones_start (to where the longest block would
// end) through a filter trained before, for a block whose own readings are too poor to train
// on. False when that stretch is not all held.
bool equalize_with(const ToneCorrelation& correlation, const EqualizerFilter& filter,
                   double tones_start, double rate_hz, Equalized& out);
// The last sample of the recording that equalize_with needs.
double equalized_end(double tones_start, double rate_hz);

}  // namespace decode
