/*
 * Rebuilds a frame's waveform in two steps: burst_edges lays out the burst boundaries, then sound
 * fills the samples between them, taking the tone from an edge's index: even low, odd high.
 */
#include "decode/sounding.h"

#include <cmath>
#include <numbers>

#include "decode/opening.h"
#include "decode/signal_format.h"

namespace decode {

std::vector<double> burst_edges(const FrameBytes& frame, double sync_start, double low_cycle) {
    std::vector<double> edges;
    edges.push_back(sync_start - kPairLowCycles * low_cycle);
    edges.push_back(sync_start - kOpeningHighCycles / 2.0 * low_cycle);
    double at = sync_start;
    edges.push_back(at);
    for (int bit = 0; bit < kFrameBits; ++bit) {
        const bool one = (frame[bit / 8] >> (7 - bit % 8)) & 1;
        // A high cycle lasts half a low one, so a high 1 takes 6 / 2 = 3 low cycles.
        at += bit % 2 == 0 ? (one ? kLowOneCycles : kLowZeroCycles) * low_cycle
                           : (one ? kHighOneCycles : kHighZeroCycles) / 2.0 * low_cycle;
        edges.push_back(at);
    }
    return edges;
}

void sound(const std::vector<double>& edges, double low_cycle, int64_t from, size_t count,
           std::vector<double>& out) {
    out.assign(count, 0.0);
    const double omega[2] = {2 * std::numbers::pi / low_cycle, 4 * std::numbers::pi / low_cycle};
    // Carried from sample to sample, as t only grows and the edges must ascend.
    size_t k = 0;
    for (size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(from) + static_cast<double>(n);
        while (k + 1 < edges.size() && edges[k + 1] <= t) ++k;
        // The last edge only ends the final burst, so samples from there on stay 0.
        if (t < edges.front() || k + 1 >= edges.size()) continue;
        out[n] = std::sin(omega[k % 2] * (t - edges[k]));
    }
}

}  // namespace decode
