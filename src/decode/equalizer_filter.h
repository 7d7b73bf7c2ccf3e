// The equalizer's filter (see equalizer.h), in a header of its own so that the reader's memory
// between blocks can hold one.
#pragma once

#include <cstdint>
#include <vector>

namespace decode {

// Tap k weighs the sample k - ahead before the one the filter gives: it takes in `ahead`
// samples after it and taps.size() - 1 - ahead before it.
struct EqualizerFilter {
    int64_t ahead = 0;
    std::vector<double> taps;
};

}  // namespace decode
