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
// Of the heard stretch's power: keeps the noise from the filter, and draws it toward the prior.
constexpr double kRidge = 1e-2;
// Along the block, a filter is trained for every piece this long centred this far apart (each
// reaching half into its neighbours), drawn this strongly toward the whole block's; between two
// pieces' centres the output goes over from the one's filter to the other's.
constexpr double kPieceS = 0.25;
constexpr double kPieceRidge = 0.05;
// The longest block from its lead-in burst to its last bit (every bit a one), in low cycles, and
// the speed error allowed for it.
constexpr double kLongestBlockCycles =
    kPairLowCycles + kFrameBits / 2 * (kLowOneCycles + kHighOneCycles / 2.0);
constexpr double kSpeedLeeway = 1.02;

// The recording around a block, less its mean: output sample n (from `first`) is made of the
// heard samples from n - past to n + ahead.
struct Stretch {
    int64_t first = 0;
    size_t count = 0;
    size_t past = 0, ahead = 0;
    std::vector<double> heard;  // from first - past to first + count + ahead

    size_t taps() const { return past + ahead + 1; }
    // What tap k of a filter takes in for output sample n.
    double at(size_t n, size_t k) const { return heard[n + taps() - 1 - k]; }
};

// The stretch [first, last) of the recording, less its mean; what it takes in from before the
// first sample held counts as quiet (a block's leader may have begun with the recording). False
// when the end is not held yet.
bool take_stretch(const ToneCorrelation& correlation, double rate_hz, int64_t first, int64_t last,
                  Stretch& out) {
    out.past = static_cast<size_t>(std::ceil(kPastS * rate_hz));
    out.ahead = static_cast<size_t>(std::ceil(kAheadS * rate_hz));
    const auto past = static_cast<int64_t>(out.past);
    const auto ahead = static_cast<int64_t>(out.ahead);
    if (last + ahead >= correlation.end() || last <= first) return false;
    out.first = first;
    out.count = static_cast<size_t>(last - first);
    out.heard.assign(out.count + out.past + out.ahead, 0.0);
    const int64_t from = first - past;
    const auto held = static_cast<size_t>(std::max<int64_t>(0, correlation.begin() - from));
    if (held >= out.heard.size()) return false;
    double mean = 0;
    for (size_t n = held; n < out.heard.size(); ++n) {
        out.heard[n] = correlation.sample(from + static_cast<int64_t>(n));
        mean += out.heard[n];
    }
    mean /= static_cast<double>(out.heard.size() - held);
    for (size_t n = held; n < out.heard.size(); ++n) out.heard[n] -= mean;
    return true;
}

// The filter that best turns the stretch's output samples [from, to) into `sent`, drawn toward
// `prior` (or 0) with the weight `ridge` of their power. The normal equations are taken as
// Toeplitz, the heard samples' correlation over the whole span those outputs take in.
bool train(const Stretch& stretch, const std::vector<double>& sent, size_t from, size_t to,
           double ridge, const std::vector<double>* prior, std::vector<double>& filter) {
    const size_t taps = stretch.taps();
    const size_t span_end = to + taps - 1;  // heard samples [from, span_end)
    std::vector<double> row(taps, 0.0), right(taps, 0.0);
    for (size_t k = 0; k < taps; ++k) {
        for (size_t m = from + k; m < span_end; ++m)
            row[k] += stretch.heard[m] * stretch.heard[m - k];
        for (size_t n = from; n < to; ++n) right[k] += sent[n] * stretch.at(n, k);
    }
    const double weight = ridge * row[0];
    row[0] += weight;
    if (prior && prior->size() == taps)
        for (size_t k = 0; k < taps; ++k) right[k] += weight * (*prior)[k];
    return solve_toeplitz(row, right, filter);
}

double output(const Stretch& stretch, const std::vector<double>& filter, size_t n) {
    double y = 0;
    for (size_t k = 0; k < filter.size(); ++k) y += filter[k] * stretch.at(n, k);
    return y;
}

void through_filter(const Stretch& stretch, const EqualizerFilter& filter, Equalized& out) {
    out.first = stretch.first;
    out.filter = filter;
    out.samples.assign(stretch.count, 0.0f);
    for (size_t n = 0; n < stretch.count; ++n)
        out.samples[n] = static_cast<float>(output(stretch, filter.taps, n));
}

// Each piece's filter trained on its own stretch of the block, and the output gone over from
// one piece's to the next's between their centres.
bool through_pieces(const Stretch& stretch, const std::vector<double>& sent,
                    const EqualizerFilter& whole, double rate_hz, Equalized& out) {
    const auto spacing =
        std::max<size_t>(1, static_cast<size_t>(std::lround(kPieceS / 2 * rate_hz)));
    const size_t pieces = (stretch.count + spacing - 1) / spacing + 1;
    std::vector<std::vector<double>> filters(pieces);
    for (size_t j = 0; j < pieces; ++j) {
        const size_t centre = j * spacing;
        const size_t from = centre > spacing ? centre - spacing : 0;
        const size_t to = std::min(stretch.count, centre + spacing);
        if (to <= from || !train(stretch, sent, from, to, kPieceRidge, &whole.taps, filters[j]))
            filters[j] = whole.taps;
    }
    out.first = stretch.first;
    out.filter = whole;
    out.samples.assign(stretch.count, 0.0f);
    for (size_t n = 0; n < stretch.count; ++n) {
        const size_t j = n / spacing;
        const double t = static_cast<double>(n - j * spacing) / static_cast<double>(spacing);
        double y = (1 - t) * output(stretch, filters[j], n);
        if (t > 0) y += t * output(stretch, filters[j + 1], n);
        out.samples[n] = static_cast<float>(y);
    }
    return true;
}

}  // namespace

bool equalize_block(const ToneCorrelation& correlation, const ReceivedBlock& tentative,
                    double rate_hz, Training training, const EqualizerFilter* prior,
                    Equalized& out) {
    if (tentative.bytes_received != kFrameBytes) return false;
    const double low_cycle = tentative.speed * kLowCycleSamples * rate_hz / kNominalRateHz;
    const std::vector<double> edges = burst_edges(tentative.frame, tentative.edges[0], low_cycle);
    Stretch stretch;
    if (!take_stretch(correlation, rate_hz,
                      static_cast<int64_t>(
                          std::floor(edges.front() - kLeaderShare * leader_samples(low_cycle))),
                      static_cast<int64_t>(std::ceil(edges.back() + kTailS * rate_hz)), stretch))
        return false;
    std::vector<double> sent;
    sound(edges, low_cycle, stretch.first, stretch.count, sent);
    EqualizerFilter whole;
    whole.ahead = static_cast<int64_t>(stretch.ahead);
    const bool with_prior = prior && prior->taps.size() == stretch.taps();
    if (!train(stretch, sent, 0, stretch.count, kRidge, with_prior ? &prior->taps : nullptr,
               whole.taps))
        return false;
    if (training == Training::kAlongBlock)
        return through_pieces(stretch, sent, whole, rate_hz, out);
    through_filter(stretch, whole, out);
    return true;
}

double equalized_end(double tones_start, double rate_hz) {
    const double low_cycle = kLowCycleSamples * rate_hz / kNominalRateHz;
    return std::ceil(tones_start + kSpeedLeeway * kLongestBlockCycles * low_cycle +
                     kTailS * rate_hz) +
           std::ceil(kAheadS * rate_hz);
}

bool equalize_with(const ToneCorrelation& correlation, const EqualizerFilter& filter,
                   double tones_start, double rate_hz, Equalized& out) {
    const double low_cycle = kLowCycleSamples * rate_hz / kNominalRateHz;
    Stretch stretch;
    if (!take_stretch(correlation, rate_hz,
                      static_cast<int64_t>(
                          std::floor(tones_start - kLeaderShare * leader_samples(low_cycle))),
                      static_cast<int64_t>(equalized_end(tones_start, rate_hz)) -
                          static_cast<int64_t>(std::ceil(kAheadS * rate_hz)),
                      stretch) ||
        filter.taps.size() != stretch.taps())
        return false;
    through_filter(stretch, filter, out);
    return true;
}

}  // namespace decode
