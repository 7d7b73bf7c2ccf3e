#include "decode/equalizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
// Along the block, the filters' centres stand this far apart. A piece's filter gives the output
// within one spacing of its centre and is trained on the recording from one to this many
// spacings away on either side, drawn this strongly toward the whole block's filter.
constexpr double kPieceSpacingS = 0.03125;
constexpr int64_t kPieceTrainedOut = 8;
constexpr double kPieceRidge = 0.2;
// The longest block from its lead-in burst to its last bit (every bit a one), in low cycles, and
// the speed error allowed for it.
constexpr double kLongestBlockCycles =
    kPairLowCycles + kFrameBits / 2 * (kLowOneCycles + kHighOneCycles / 2.0);
constexpr double kSpeedLeeway = 1.02;

// The recording around a block, less its mean, taken every `step` samples (after a low-pass
// that keeps the tones and their first harmonics): output sample n (recording sample
// (first + n) step) is made of the samples taken from n - past to n + ahead.
struct Stretch {
    int64_t first = 0;  // in samples taken
    int step = 1;
    size_t count = 0;
    size_t past = 0, ahead = 0;
    std::vector<double> heard;  // from first - past to first + count + ahead

    size_t taps() const { return past + ahead + 1; }
    // What tap k of a filter takes in for output sample n.
    double at(size_t n, size_t k) const { return heard[n + taps() - 1 - k]; }
};

// The equalizer works on the recording taken at about the nominal rate: a filter of tens of
// milliseconds at 48 kHz would cost it sixteen times as much for nothing the tones need.
int step_for(double rate_hz) {
    return std::max(1, static_cast<int>(rate_hz / kNominalRateHz));
}

// The low-pass before taking every step-th sample: a windowed sinc this many steps either side,
// cut off at this share of the rate taken.
constexpr int kLowPassSteps = 4;
constexpr double kLowPassCutoff = 0.4;

std::vector<double> low_pass(int step) {
    if (step == 1) return {1.0};
    const int half = kLowPassSteps * step;
    const double cutoff = kLowPassCutoff / step;  // cycles a sample of the recording
    std::vector<double> h(static_cast<size_t>(2 * half + 1));
    double sum = 0;
    for (int k = -half; k <= half; ++k) {
        const double x = 2 * cutoff * k;
        const double sinc = k == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * k / (half + 1));
        h[static_cast<size_t>(k + half)] = sinc * window;
        sum += sinc * window;
    }
    for (double& v : h) v /= sum;
    return h;
}

// The last sample of the recording a stretch ending (in samples taken) at `last` takes in.
int64_t last_needed(int64_t last, int step, size_t ahead) {
    return (last + static_cast<int64_t>(ahead)) * step + (step == 1 ? 0 : kLowPassSteps * step);
}

// The stretch [first, last) (in samples taken every `step`), less its mean; what it takes in
// from before the first sample held counts as quiet (a block's leader may have begun with the
// recording). False when the end is not held yet.
bool take_stretch(const ToneCorrelation& correlation, double rate_hz, int64_t first, int64_t last,
                  Stretch& out) {
    const int step = step_for(rate_hz);
    const double taken_rate = rate_hz / step;
    out.step = step;
    out.past = static_cast<size_t>(std::ceil(kPastS * taken_rate));
    out.ahead = static_cast<size_t>(std::ceil(kAheadS * taken_rate));
    if (last_needed(last, step, out.ahead) >= correlation.end() || last <= first) return false;
    out.first = first;
    out.count = static_cast<size_t>(last - first);
    out.heard.assign(out.count + out.past + out.ahead, 0.0);
    const std::vector<double> h = low_pass(step);
    const auto half = static_cast<int64_t>(h.size() / 2);
    const int64_t from = (first - static_cast<int64_t>(out.past)) * step - half;
    const int64_t to = last_needed(last, step, out.ahead) + 1;
    const int64_t held_from = std::max(from, correlation.begin());
    if (held_from >= to) return false;
    std::vector<double> raw(static_cast<size_t>(to - from), 0.0);
    double mean = 0;
    for (int64_t n = held_from; n < to; ++n) {
        raw[static_cast<size_t>(n - from)] = correlation.sample(n);
        mean += correlation.sample(n);
    }
    mean /= static_cast<double>(to - held_from);
    for (int64_t n = held_from; n < to; ++n) raw[static_cast<size_t>(n - from)] -= mean;
    for (size_t n = 0; n < out.heard.size(); ++n) {
        const size_t centre = n * static_cast<size_t>(step) + static_cast<size_t>(half);
        double y = 0;
        for (size_t k = 0; k < h.size(); ++k)
            y += h[k] * raw[centre + k - static_cast<size_t>(half)];
        out.heard[n] = y;
    }
    return true;
}

// The normal equations of a least-squares filter, taken as Toeplitz: the heard samples'
// correlation (`row`) and their correlation with what is to come out (`right`).
struct NormalEquations {
    std::vector<double> row, right;

    explicit NormalEquations(size_t taps) : row(taps, 0.0), right(taps, 0.0) {}
    void add(const NormalEquations& other) {
        for (size_t k = 0; k < row.size(); ++k) {
            row[k] += other.row[k];
            right[k] += other.right[k];
        }
    }
    // The filter they give, drawn toward `prior` (or 0) with the weight `ridge` of the power.
    bool solve(double ridge, const std::vector<double>* prior, std::vector<double>& filter) const {
        std::vector<double> r = row, b = right;
        const double weight = ridge * r[0];
        r[0] += weight;
        if (prior && prior->size() == b.size())
            for (size_t k = 0; k < b.size(); ++k) b[k] += weight * (*prior)[k];
        return solve_toeplitz(r, b, filter);
    }
};

// The normal equations for turning the stretch's output samples [from, to) into `sent`, the
// heard samples' correlation over the whole span those outputs take in.
NormalEquations equations_of(const Stretch& stretch, const std::vector<double>& sent, size_t from,
                             size_t to) {
    const size_t taps = stretch.taps();
    const size_t span_end = to + taps - 1;  // heard samples [from, span_end)
    NormalEquations eq(taps);
    for (size_t k = 0; k < taps; ++k) {
        for (size_t m = from + k; m < span_end; ++m)
            eq.row[k] += stretch.heard[m] * stretch.heard[m - k];
        for (size_t n = from; n < to; ++n) eq.right[k] += sent[n] * stretch.at(n, k);
    }
    return eq;
}

double output(const Stretch& stretch, const std::vector<double>& filter, size_t n) {
    double y = 0;
    for (size_t k = 0; k < filter.size(); ++k) y += filter[k] * stretch.at(n, k);
    return y;
}

void through_filter(const Stretch& stretch, const EqualizerFilter& filter, Equalized& out) {
    out.first = stretch.first * stretch.step;
    out.step = stretch.step;
    out.filter = filter;
    out.samples.assign(stretch.count, 0.0f);
    for (size_t n = 0; n < stretch.count; ++n)
        out.samples[n] = static_cast<float>(output(stretch, filter.taps, n));
}

// The same for a stretch of outputs that is added up with its neighbours': the heard samples'
// correlation over the newest sample each output takes in, so that stretches side by side
// count each heard sample once.
NormalEquations equations_to_add(const Stretch& stretch, const std::vector<double>& sent,
                                 size_t from, size_t to) {
    const size_t taps = stretch.taps();
    NormalEquations eq(taps);
    for (size_t k = 0; k < taps; ++k) {
        for (size_t n = from; n < to; ++n) {
            eq.row[k] += stretch.at(n, 0) * stretch.at(n, k);
            eq.right[k] += sent[n] * stretch.at(n, k);
        }
    }
    return eq;
}

// A filter for each piece of the block, and the output gone over from one piece's to the next's
// between their centres. A piece's filter is trained on the recording either side of where it
// gives the output, never on the samples it gives: a filter of hundreds of taps trained on a
// short stretch would bend that stretch toward the bits it was trained on, and read a wrong
// first reading back as it was. The equations are summed once for each spacing's stretch, and
// each piece's are added up from those.
bool through_pieces(const Stretch& stretch, const std::vector<double>& sent,
                    const EqualizerFilter& whole, double rate_hz, Equalized& out) {
    const auto spacing = std::max<size_t>(
        1, static_cast<size_t>(std::lround(kPieceSpacingS * rate_hz / stretch.step)));
    const size_t stretches = (stretch.count + spacing - 1) / spacing;
    std::vector<NormalEquations> of_stretch;
    of_stretch.reserve(stretches);
    for (size_t g = 0; g < stretches; ++g)
        of_stretch.push_back(equations_to_add(stretch, sent, g * spacing,
                                              std::min(stretch.count, (g + 1) * spacing)));
    // Piece j is centred at j spacings: it gives the output of stretches j - 1 and j, and is
    // trained on those from j - kPieceTrainedOut to j - 2 and from j + 1 to j + kPieceTrainedOut
    // - 1.
    const size_t pieces = stretches + 1;
    std::vector<std::vector<double>> filters(pieces);
    for (size_t j = 0; j < pieces; ++j) {
        NormalEquations eq(stretch.taps());
        const auto centre = static_cast<int64_t>(j);
        bool trained_on_any = false;
        for (int64_t g = centre - kPieceTrainedOut; g < centre + kPieceTrainedOut; ++g) {
            if (g < 0 || g >= static_cast<int64_t>(stretches) || (g >= centre - 1 && g <= centre))
                continue;
            eq.add(of_stretch[static_cast<size_t>(g)]);
            trained_on_any = true;
        }
        if (!trained_on_any || !eq.solve(kPieceRidge, &whole.taps, filters[j]))
            filters[j] = whole.taps;
    }
    out.first = stretch.first * stretch.step;
    out.step = stretch.step;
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
    const int step = step_for(rate_hz);
    const double low_cycle = tentative.speed * kLowCycleSamples * rate_hz / kNominalRateHz;
    // The bursts as sent, in samples taken.
    std::vector<double> edges = burst_edges(tentative.frame, tentative.edges[0], low_cycle);
    for (double& edge : edges) edge /= step;
    Stretch stretch;
    if (!take_stretch(
            correlation, rate_hz,
            static_cast<int64_t>(
                std::floor(edges.front() - kLeaderShare * leader_samples(low_cycle) / step)),
            static_cast<int64_t>(std::ceil(edges.back() + kTailS * rate_hz / step)), stretch))
        return false;
    std::vector<double> sent;
    sound(edges, low_cycle / step, stretch.first, stretch.count, sent);
    EqualizerFilter whole;
    whole.ahead = static_cast<int64_t>(stretch.ahead);
    const bool with_prior = prior && prior->taps.size() == stretch.taps();
    if (!equations_of(stretch, sent, 0, stretch.count)
             .solve(kRidge, with_prior ? &prior->taps : nullptr, whole.taps))
        return false;
    if (training == Training::kAlongBlock)
        return through_pieces(stretch, sent, whole, rate_hz, out);
    through_filter(stretch, whole, out);
    return true;
}

namespace {
// The stretch equalize_with works on, in samples taken: [first, last).
void stretch_with(double tones_start, double rate_hz, int64_t& first, int64_t& last) {
    const int step = step_for(rate_hz);
    const double low_cycle = kLowCycleSamples * rate_hz / kNominalRateHz;
    first = static_cast<int64_t>(
        std::floor((tones_start - kLeaderShare * leader_samples(low_cycle)) / step));
    last = static_cast<int64_t>(std::ceil(
        (tones_start + kSpeedLeeway * kLongestBlockCycles * low_cycle + kTailS * rate_hz) / step));
}
}  // namespace

double equalized_end(double tones_start, double rate_hz) {
    int64_t first = 0, last = 0;
    stretch_with(tones_start, rate_hz, first, last);
    const int step = step_for(rate_hz);
    return static_cast<double>(
        last_needed(last, step, static_cast<size_t>(std::ceil(kAheadS * rate_hz / step))));
}

bool equalize_with(const ToneCorrelation& correlation, const EqualizerFilter& filter,
                   double tones_start, double rate_hz, Equalized& out) {
    int64_t first = 0, last = 0;
    stretch_with(tones_start, rate_hz, first, last);
    Stretch stretch;
    if (!take_stretch(correlation, rate_hz, first, last, stretch) ||
        filter.taps.size() != stretch.taps())
        return false;
    through_filter(stretch, filter, out);
    return true;
}

}  // namespace decode
