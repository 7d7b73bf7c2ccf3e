#include "decode/crossings_reading.h"

#include <algorithm>
#include <cmath>

#include "decode/frame.h"
#include "decode/signal_format.h"

namespace decode {

namespace {

// Limits on a data burst, in cycles of its own tone, and on its level against the sync byte.
constexpr double kLowMinCycles = 1.25, kLowMaxCycles = 5.5;
constexpr double kHighMinCycles = 1.75, kHighMaxCycles = 8.5;
constexpr double kLowSplitCycles = (kLowZeroCycles + kLowOneCycles) / 2.0;
constexpr double kHighSplitCycles = (kHighZeroCycles + kHighOneCycles) / 2.0;
constexpr float kMinLevelRatio = 0.3f;

}  // namespace

Reading read_by_crossings(const std::vector<ToneRun>& runs, size_t first, const Opening& opening,
                          double nominal_low_cycle, double delay_samples, ReceivedBlock& block) {
    const double origin = runs[first].start;
    double low_cycle = opening.low_cycle;
    double low_cycles_sent = 0;  // nominal length of the bits read, in low cycles
    Reading bits;
    for (; bits.count < kFrameBits; ++bits.count) {
        const int bit = bits.count;
        const size_t r = first + bit;
        if (r + 1 >= runs.size()) {
            bits.ran_out = true;
            break;
        }
        const ToneRun& run = runs[r];
        const bool low = bit % 2 == 0;
        if (run.tone != (low ? Tone::kLow : Tone::kHigh) || runs[r + 1].tone == Tone::kGap) break;
        if (run.peak < kMinLevelRatio * opening.level) break;
        bool one = false;
        double margin = 0;
        if (low) {
            const double cycles = run.length() / low_cycle;
            if (cycles < kLowMinCycles || cycles > kLowMaxCycles) break;
            one = cycles > kLowSplitCycles;
            low_cycles_sent += one ? kLowOneCycles : kLowZeroCycles;
            margin = std::abs(cycles - kLowSplitCycles) / (kLowSplitCycles - kLowZeroCycles);
        } else {
            const double cycles = run.length() / (low_cycle / 2);
            if (cycles < kHighMinCycles || cycles > kHighMaxCycles) break;
            one = cycles > kHighSplitCycles;
            low_cycles_sent += (one ? kHighOneCycles : kHighZeroCycles) / 2.0;
            margin = std::abs(cycles - kHighSplitCycles) / (kHighSplitCycles - kHighZeroCycles);
        }
        block.weakest_bit = std::min(block.weakest_bit, margin);
        block.margins[static_cast<size_t>(bit)] = margin;
        if (one) block.frame[bit / 8] |= 0x80 >> (bit % 8);
        block.edges[bit] = run.start - delay_samples;
        block.edges[bit + 1] = run.end - delay_samples;
        // Follow the speed over the block as a whole, byte by byte.
        if (bit % 8 == 7) low_cycle = (run.end - origin) / low_cycles_sent;
    }
    block.bytes_received = bits.count / 8;
    block.speed = low_cycle / nominal_low_cycle;

    block.leader_short = opening.leader_short;
    block.leader_samples =
        opening.leader_short ? opening.leader_samples : leader_samples(low_cycle);
    block.start_samples = block_start(opening.tones_start, delay_samples, block.leader_samples);
    return bits;
}

double block_start(double tones_start, double delay_samples, double leader) {
    return std::max(0.0, tones_start - delay_samples - leader);
}

}  // namespace decode
