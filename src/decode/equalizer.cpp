#include "decode/equalizer.h"

#include <algorithm>
#include <cmath>

#include "decode/least_squares.h"
#include "decode/opening.h"
#include "decode/signal_format.h"
#include "decode/sounding.h"

namespace decode {

namespace {
// The filter takes in the recording from this long before each sample (the inverse of a room's
// path takes off what came earlier) to this long after it, and works on the stretch from this
// much of the leader before the tones to this long after the block.
constexpr double kPastS = 0.030;
constexpr double kAheadS = 0.010;
constexpr double kLeaderShare = 1.2;
constexpr double kTailS = 0.050;
constexpr double kRidge = 1e-2;  // of the heard stretch's power: keeps the noise from the filter
}  // namespace

bool equalize_block(const ToneCorrelation& correlation, const ReceivedBlock& tentative,
                    double rate_hz, Equalized& out) {
    if (tentative.bytes_received != kFrameBytes) return false;
    const double low_cycle = tentative.speed * kLowCycleSamples * rate_hz / kNominalRateHz;
    const std::vector<double> edges = burst_edges(tentative.frame, tentative.edges[0], low_cycle);
    const auto past = static_cast<int64_t>(std::ceil(kPastS * rate_hz));
    const auto ahead = static_cast<int64_t>(std::ceil(kAheadS * rate_hz));
    const size_t taps = static_cast<size_t>(past + ahead + 1);
    const auto first =
        static_cast<int64_t>(std::floor(edges.front() - kLeaderShare * leader_samples(low_cycle)));
    const auto last = static_cast<int64_t>(std::ceil(edges.back() + kTailS * rate_hz));
    if (first - past < correlation.begin() || last + ahead >= correlation.end()) return false;
    // What was heard, from `past` before the stretch to `ahead` after it, less its mean.
    const int64_t heard_from = first - past;
    std::vector<double> heard(static_cast<size_t>(last - first + past + ahead));
    double mean = 0;
    for (size_t n = 0; n < heard.size(); ++n) {
        heard[n] = correlation.sample(heard_from + static_cast<int64_t>(n));
        mean += heard[n];
    }
    mean /= static_cast<double>(heard.size());
    for (double& h : heard) h -= mean;
    std::vector<double> sent;
    const size_t count = static_cast<size_t>(last - first);
    sound(edges, low_cycle, first, count, sent);
    // Tap k of the filter takes the sample k - ahead before the one it gives (first + n).
    const auto heard_at = [&](size_t n, size_t k) { return heard[n + taps - 1 - k]; };
    std::vector<double> row(taps, 0.0), right(taps, 0.0), filter;
    for (size_t k = 0; k < taps; ++k) {
        for (size_t n = k; n < heard.size(); ++n) row[k] += heard[n] * heard[n - k];
        for (size_t n = 0; n < count; ++n) right[k] += sent[n] * heard_at(n, k);
    }
    row[0] *= 1 + kRidge;
    if (!solve_toeplitz(row, right, filter)) return false;
    out.first = first;
    out.samples.assign(count, 0.0f);
    for (size_t n = 0; n < count; ++n) {
        double y = 0;
        for (size_t k = 0; k < taps; ++k) y += filter[k] * heard_at(n, k);
        out.samples[n] = static_cast<float>(y);
    }
    return true;
}

}  // namespace decode
