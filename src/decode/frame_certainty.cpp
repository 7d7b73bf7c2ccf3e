#include "decode/frame_certainty.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "decode/least_squares.h"
#include "decode/opening.h"
#include "decode/signal_format.h"
#include "decode/sounding.h"

namespace decode {

namespace {

// The path is fitted at about half the nominal rate: the tones are well below it, and the filter's
// taps and their cost stay the same at any rate.
constexpr double kWorkingRateHz = kNominalRateHz / 2;
// The path's filter: from a little before the direct sound (the reading's timing is not exact)
// to this long after it.
constexpr double kPathBeforeS = 0.002;
constexpr double kPathAfterS = 0.030;
constexpr double kFitRidge = 1e-3;
// The frame is timed again by the drift of the recording against it, at most this many times,
// until the drift is under this (in samples a sample): from the lags at which a few stretches
// of the block match best, looked for this many low cycles either way.
constexpr int kRetimings = 3;
constexpr double kDriftSettled = 2e-5;
constexpr int kDriftStretches = 6;
constexpr double kDriftLagCycles = 0.5;
// Echoes past the path, up to this late, are looked for (at every so many samples of the
// block) and taken off when one explains at least this share of what the path leaves; at
// most this many, each as taps this far either side of its delay.
constexpr double kFarEchoLongestS = 0.110;
constexpr int64_t kFarEchoSearchStep = 2;
constexpr double kFarEchoLeast = 0.03;
constexpr int kFarEchoes = 2;
constexpr int64_t kFarEchoHalfTaps = 6;
// The order of the filter that whitens what the path leaves unexplained.
constexpr size_t kWhitenerOrder = 16;
// Of each place in the bytes, the bits read least surely are tried in pairs; frames two bits
// apart are compared from the first bit for at most this long.
constexpr int kWeakestPerPlace = 3;
constexpr double kTwoBitComparedS = 0.060;
// Swaps of two bits of one tone are tried this many bits apart at most.
constexpr int kSwapApart = 4;
// After the last pair of bits, the closing burst: so many cycles of the low tone, then of the
// high one, fading: each cycle's level against a data burst's.
constexpr double kClosingLowCycles = 4;
constexpr double kClosingHighCycles = 3;
constexpr double kClosingLowLevels[] = {1.0, 1.0, 0.98, 0.94};
constexpr double kClosingHighLevels[] = {0.82, 0.71, 0.47};
// What a live input waits for past that, for the frame timed again.
constexpr double kReachSpareCycles = 2;

constexpr double kSure = std::numeric_limits<double>::infinity();

void flip(FrameBytes& frame, int bit) {
    frame[bit / 8] ^= 0x80 >> (bit % 8);
}
bool bit_of(const FrameBytes& frame, int bit) {
    return (frame[bit / 8] >> (7 - bit % 8)) & 1;
}

// What another frame sounds like through the fitted path, less what the frame read does, over
// the samples of the fitted stretch from `from`: how much worse it explains them (its residual's
// energy less the frame read's) and how far it is from the frame read (the difference's energy).
struct Difference {
    int64_t from = 0;  // the first sample of `heard`'s stretch it covers
    std::vector<double> through_path;
    double worse = 0;
    double distance = 0;
    // The same, not whitened.
    std::vector<double> plain;
    double plain_worse = 0;
    double plain_distance = 0;
};

// The frame read, sounded again and fitted to the recording through the audio path.
class FittedFrame {
  public:
    // False when the stretch is not (wholly) held or the path cannot be fitted (`noise` then
    // tells which: infinite or NaN).
    bool fit(const ToneCorrelation& correlation, const ReceivedBlock& block, double rate_hz);

    // The certainty against the frames that differ from the read one in two bits of one place
    // in two bytes (the least sure few of each place).
    double against_two_bit_changes(const ReceivedBlock& block) const;
    // The certainty against the frames that differ from it by swaps of two bits of one tone a
    // few bits apart, which keep the timing of every burst after them: two swaps of the same
    // two places in two bytes, and three of three places taken two at a time, which the
    // checksum passes.
    double against_swaps(const ReceivedBlock& block) const;

    // The certainty against the frame that ends a pair of bits earlier: a reading that slipped
    // by a pair somewhere (and whose checksum then held by chance) reads the closing burst as
    // its last pair. Infinite when the recording does not reach past the closing burst.
    double against_slips(const ToneCorrelation& correlation) const;

    double noise() const { return noise_; }

  private:
    // The difference of sound `other` (sounded from sample `at` of the sent stretch) against the
    // frame read there, through the path.
    void difference(const std::vector<double>& other, int64_t at, Difference& out) const;
    double certainty(double worse, double distance) const {
        return worse / (2 * white_noise_ * std::sqrt(distance));
    }
    // How much worse a difference whitened from `from` explains the stretch, and its energy.
    void weigh(const std::vector<double>& white, int64_t from, double& worse,
               double& distance) const;

    struct FarEcho {
        int64_t first_tap;  // its delay's first tap, in samples
        std::vector<double> gains;
    };

    // The frame sounded at the current timing, the path fitted to the recording and what it
    // leaves unexplained.
    bool fit_path(const ToneCorrelation& correlation);
    // How much later the recording runs against the frame through the path, per sample.
    double measured_drift() const;
    // Echoes later than the path reaches (a wall a few metres off, a sound system's delay)
    // are the tones again in what the path leaves: the strongest few, each as a few taps
    // around its delay, are fitted to it and taken off.
    void take_off_far_echoes();
    // What is left unexplained is not white either (reverberation is the tones again), so
    // each difference is weighed after the filter that makes the residual white (its
    // prediction error filter), against the whitened residual.
    void whiten_residual();
    // `x` through the whitening filter: as many samples more (up to `limit`).
    std::vector<double> whitened(const std::vector<double>& x, int64_t limit) const;
    // The bursts at `edges` and after them the closing burst, fading as the sender's does.
    void sound_closed(const std::vector<double>& edges, int64_t from, size_t count,
                      std::vector<double>& out) const;

    FrameBytes frame_{};
    int step_ = 1;
    double working_rate_ = 0;
    std::vector<double> edges_;
    double sync_start_ = 0, low_cycle_ = 0;
    int64_t before_ = 0, after_ = 0;
    size_t taps_ = 0;
    int64_t first_ = 0, last_ = 0;  // the fitted stretch, in samples at the working rate
    int64_t sent_from_ = 0;         // where `sent_` starts
    std::vector<double> heard_, sent_, path_, left_;
    double mean_ = 0;  // of the stretch heard
    double noise_ = 0;
    std::vector<FarEcho> far_echoes_;
    std::vector<double> whitener_, white_left_;
    double white_noise_ = 0, plain_noise_ = 0;
};

bool FittedFrame::fit(const ToneCorrelation& correlation, const ReceivedBlock& block,
                      double rate_hz) {
    frame_ = block.frame;
    step_ = std::max(1, static_cast<int>(std::lround(rate_hz / kWorkingRateHz)));
    low_cycle_ =
        block.speed * kLowCycleSamples * rate_hz / kNominalRateHz / static_cast<double>(step_);
    sync_start_ = block.edges[0] / step_;
    const double working_rate = rate_hz / step_;
    working_rate_ = working_rate;
    before_ = static_cast<int64_t>(std::ceil(kPathBeforeS * working_rate));
    after_ = static_cast<int64_t>(std::ceil(kPathAfterS * working_rate));
    taps_ = static_cast<size_t>(before_ + after_);
    if (!fit_path(correlation)) return false;
    // The reading's speed is not exact (a reading by crossings times the block by its bent
    // bursts), and a frame sounded a little too fast or slow drifts off the recording along
    // the block: what the path then leaves unexplained grows, and a frame that differs only a
    // little seems as good as the one read. So the frame is timed again by the drift of the
    // recording against it, and fitted again.
    for (int pass = 0; pass < kRetimings; ++pass) {
        const double drift = measured_drift();
        if (std::abs(drift) < kDriftSettled) break;
        const double centre = static_cast<double>(first_ + last_) / 2;
        sync_start_ = centre + (sync_start_ - centre) * (1 + drift);
        low_cycle_ *= 1 + drift;
        if (!fit_path(correlation)) return false;
    }
    take_off_far_echoes();
    whiten_residual();
    if (white_noise_ > 0) return true;
    noise_ = kSure;  // explained exactly
    return false;
}

void FittedFrame::take_off_far_echoes() {
    const auto count = static_cast<int64_t>(left_.size());
    const int64_t shortest = after_ + kFarEchoHalfTaps + 1;
    const auto longest = static_cast<int64_t>(std::ceil(kFarEchoLongestS * working_rate_));
    // left_[n] hears the frame `delay` samples late as sent_[n + after - delay].
    const auto sent_at = [&](int64_t m) {
        return m >= 0 && m < static_cast<int64_t>(sent_.size()) ? sent_[static_cast<size_t>(m)]
                                                                : 0.0;
    };
    // The sent frame's energy up to each sample, for the energy under each delay.
    std::vector<double> energy_to(sent_.size() + 1, 0.0);
    for (size_t m = 0; m < sent_.size(); ++m) energy_to[m + 1] = energy_to[m] + sent_[m] * sent_[m];
    for (int echo = 0; echo < kFarEchoes; ++echo) {
        double left_energy = 0;
        for (const double l : left_) left_energy += l * l;
        int64_t best = 0;
        double best_share = 0;
        for (int64_t delay = shortest; delay <= longest && delay < count + after_; ++delay) {
            const int64_t from = std::max<int64_t>(0, delay - after_);
            double c = 0;
            for (int64_t n = from; n < count; n += kFarEchoSearchStep)
                c += left_[static_cast<size_t>(n)] * sent_[static_cast<size_t>(n + after_ - delay)];
            const double e = (energy_to[static_cast<size_t>(count + after_ - delay)] -
                              energy_to[static_cast<size_t>(from + after_ - delay)]) /
                             kFarEchoSearchStep;
            const double share = e > 0 ? c * c / e : 0;
            if (share > best_share) {
                best_share = share;
                best = delay;
            }
        }
        if (best == 0 || best_share < kFarEchoLeast * left_energy) return;
        // The echo as a few taps around that delay, fitted to what the path left.
        constexpr size_t kTaps = 2 * kFarEchoHalfTaps + 1;
        std::vector<double> row(kTaps, 0.0), right(kTaps, 0.0), gains;
        const int64_t first_tap = best - kFarEchoHalfTaps;
        for (size_t j = 0; j < kTaps; ++j)
            for (int64_t n = 0; n < count; ++n) {
                const int64_t m = n + after_ - first_tap - static_cast<int64_t>(j);
                row[j] += sent_at(m) * sent_at(m + static_cast<int64_t>(j));
                right[j] += left_[static_cast<size_t>(n)] * sent_at(m);
            }
        row[0] *= 1 + kFitRidge;
        if (!solve_toeplitz(row, right, gains)) return;
        for (int64_t n = 0; n < count; ++n)
            for (size_t j = 0; j < kTaps; ++j)
                left_[static_cast<size_t>(n)] -=
                    gains[j] * sent_at(n + after_ - first_tap - static_cast<int64_t>(j));
        far_echoes_.push_back({first_tap, gains});
    }
}

void FittedFrame::whiten_residual() {
    const size_t count = left_.size();
    std::vector<double> r(kWhitenerOrder + 1, 0.0);
    for (size_t j = 0; j <= kWhitenerOrder; ++j)
        for (size_t n = j; n < count; ++n) r[j] += left_[n] * left_[n - j];
    r[0] *= 1 + kFitRidge;
    std::vector<double> predictor;
    whitener_.assign(1, 1.0);
    if (solve_toeplitz(std::span(r).first(kWhitenerOrder), std::span(r).subspan(1), predictor))
        for (const double a : predictor) whitener_.push_back(-a);
    white_left_ = whitened(left_, static_cast<int64_t>(count));
    white_left_.resize(count);
    double energy = 0, plain_energy = 0;
    for (size_t n = 0; n < count; ++n) {
        energy += white_left_[n] * white_left_[n];
        plain_energy += left_[n] * left_[n];
    }
    const auto free = static_cast<double>(std::max<size_t>(1, count - taps_));
    white_noise_ = std::sqrt(energy / free);
    plain_noise_ = std::sqrt(plain_energy / free);
}

std::vector<double> FittedFrame::whitened(const std::vector<double>& x, int64_t limit) const {
    const size_t length =
        std::min(x.size() + whitener_.size() - 1, static_cast<size_t>(std::max<int64_t>(0, limit)));
    std::vector<double> out(length, 0.0);
    for (size_t n = 0; n < length; ++n)
        for (size_t j = 0; j < whitener_.size() && j <= n; ++j)
            if (n - j < x.size()) out[n] += whitener_[j] * x[n - j];
    return out;
}

void FittedFrame::weigh(const std::vector<double>& white, int64_t from, double& worse,
                        double& distance) const {
    worse = distance = 0;
    for (size_t i = 0; i < white.size(); ++i) {
        const double d = white[i];
        worse += d * d - 2 * white_left_[static_cast<size_t>(from) + i] * d;
        distance += d * d;
    }
}

bool FittedFrame::fit_path(const ToneCorrelation& correlation) {
    noise_ = kSure;
    edges_ = burst_edges(frame_, sync_start_, low_cycle_);
    // The stretch fitted: from the lead-in to the end of the last bit, where every sample heard
    // is in; the sounded frame from `taps` earlier, so that each sample's filter is whole.
    first_ = static_cast<int64_t>(std::floor(edges_.front()));
    last_ = static_cast<int64_t>(std::floor(edges_.back()));
    if ((first_ - after_) * step_ < correlation.begin() || last_ * step_ >= correlation.end())
        return false;
    const size_t count = static_cast<size_t>(last_ - first_);
    heard_.resize(count);
    double mean = 0;
    for (size_t n = 0; n < count; ++n) {
        const double from = static_cast<double>((first_ + static_cast<int64_t>(n)) * step_);
        heard_[n] = correlation.plain(from, from + step_) / step_;
        mean += heard_[n];
    }
    mean /= static_cast<double>(count);
    for (double& h : heard_) h -= mean;
    mean_ = mean;
    // sent_[m] is the frame sounded at sent_from_ + m; heard_[n] is explained by
    // sum_k path[k] sent_[n + taps - k], path tap k for a delay of k - before samples.
    sent_from_ = first_ - after_;
    sound_closed(edges_, sent_from_, count + taps_, sent_);
    // The normal equations, with the sent frame's correlation taken as stationary (a Toeplitz
    // system), and the path.
    std::vector<double> row(taps_, 0.0), right(taps_, 0.0);
    // (Of the stretch alone, so that the system is positive definite.)
    for (size_t k = 0; k < taps_; ++k)
        for (size_t n = 0; n < count; ++n) {
            if (n >= k) row[k] += sent_[n + taps_] * sent_[n + taps_ - k];
            right[k] += heard_[n] * sent_[n + taps_ - k];
        }
    // The two tones and their sidebands do not fill the band, so the taps are told apart only
    // where the signal has power: a little ridge keeps the rest of the path at 0.
    row[0] *= 1 + kFitRidge;
    if (!solve_toeplitz(row, right, path_)) {
        noise_ = std::numeric_limits<double>::quiet_NaN();
        return false;
    }
    left_.resize(count);
    double left_energy = 0;
    for (size_t n = 0; n < count; ++n) {
        double y = 0;
        for (size_t k = 0; k < taps_; ++k) y += path_[k] * sent_[n + taps_ - k];
        left_[n] = heard_[n] - y;
        left_energy += left_[n] * left_[n];
    }
    noise_ = std::sqrt(left_energy / static_cast<double>(std::max<size_t>(1, count - taps_)));
    if (noise_ > 0) return true;
    noise_ = kSure;  // explained exactly
    return false;
}

double FittedFrame::measured_drift() const {
    // In each of a few stretches of the block, the lag at which the recording best matches
    // the frame through the path (to a fraction of a sample, by the parabola through the best
    // lag and its neighbours); the drift is the slope of the line through them.
    const auto count = static_cast<int64_t>(heard_.size());
    const int64_t lags = static_cast<int64_t>(std::ceil(kDriftLagCycles * low_cycle_));
    std::vector<double> at(kDriftStretches), lag(kDriftStretches), weight(kDriftStretches);
    std::vector<double> match(static_cast<size_t>(2 * lags + 1));
    for (int j = 0; j < kDriftStretches; ++j) {
        const int64_t from = std::max(lags, count * j / kDriftStretches);
        const int64_t to = std::min(count - lags, count * (j + 1) / kDriftStretches);
        for (int64_t l = -lags; l <= lags; ++l) {
            double sum = 0;
            for (int64_t n = from; n < to; ++n)
                sum += heard_[static_cast<size_t>(n)] *
                       (heard_[static_cast<size_t>(n - l)] - left_[static_cast<size_t>(n - l)]);
            match[static_cast<size_t>(l + lags)] = sum;
        }
        const auto best = static_cast<int64_t>(
            std::max_element(match.begin() + 1, match.end() - 1) - match.begin());
        const double m0 = match[static_cast<size_t>(best - 1)],
                     m1 = match[static_cast<size_t>(best)],
                     m2 = match[static_cast<size_t>(best + 1)];
        const double bend = m0 - 2 * m1 + m2;
        at[static_cast<size_t>(j)] = static_cast<double>(from + to) / 2;
        lag[static_cast<size_t>(j)] =
            static_cast<double>(best - lags) + (bend < 0 ? (m0 - m2) / (2 * bend) : 0.0);
        weight[static_cast<size_t>(j)] = std::max(0.0, m1);
    }
    double w = 0, x = 0, y = 0;
    for (size_t j = 0; j < at.size(); ++j) {
        w += weight[j];
        x += weight[j] * at[j];
        y += weight[j] * lag[j];
    }
    if (!(w > 0)) return 0;
    x /= w;
    y /= w;
    double xy = 0, xx = 0;
    for (size_t j = 0; j < at.size(); ++j) {
        xy += weight[j] * (at[j] - x) * (lag[j] - y);
        xx += weight[j] * (at[j] - x) * (at[j] - x);
    }
    return xx > 0 ? xy / xx : 0;
}

void FittedFrame::difference(const std::vector<double>& other, int64_t at, Difference& out) const {
    // other[i] differs from sent_[at + i]; heard[n] sees sent_[n + 1 .. n + taps].
    const int64_t count = static_cast<int64_t>(left_.size());
    const int64_t length = static_cast<int64_t>(other.size());
    const int64_t from = std::max<int64_t>(0, at - static_cast<int64_t>(taps_));
    const int64_t to = std::min<int64_t>(count, at + length);
    out.from = from;
    out.through_path.assign(static_cast<size_t>(std::max<int64_t>(0, to - from)), 0.0);
    for (int64_t n = from; n < to; ++n) {
        double d = 0;
        // Tap k sees sample n + taps - k of the sent stretch, i = n + taps - k - at of `other`.
        const int64_t k_from =
            std::max<int64_t>(0, n + static_cast<int64_t>(taps_) - at - length + 1);
        const int64_t k_to = std::min<int64_t>(static_cast<int64_t>(taps_),
                                               n + static_cast<int64_t>(taps_) - at + 1);
        for (int64_t k = k_from; k < k_to; ++k) {
            const size_t i = static_cast<size_t>(n + static_cast<int64_t>(taps_) - k - at);
            d += path_[static_cast<size_t>(k)] * (other[i] - sent_[static_cast<size_t>(at) + i]);
        }
        out.through_path[static_cast<size_t>(n - from)] = d;
    }
    out.plain = out.through_path;
    out.plain_worse = out.plain_distance = 0;
    for (size_t i = 0; i < out.plain.size(); ++i) {
        const double d = out.plain[i];
        out.plain_worse += d * d - 2 * left_[static_cast<size_t>(from) + i] * d;
        out.plain_distance += d * d;
    }
    out.through_path = whitened(out.through_path, count - from);
    weigh(out.through_path, from, out.worse, out.distance);
}

double FittedFrame::against_two_bit_changes(const ReceivedBlock& block) const {
    double least = kSure;
    std::vector<double> other;
    const size_t count = left_.size();
    for (int place = 0; place < 8; ++place) {
        std::vector<int> bits;
        for (int bit = 8 + place; bit < kFrameBits; bit += 8) bits.push_back(bit);
        std::sort(bits.begin(), bits.end(), [&](int a, int b) {
            return block.margins[static_cast<size_t>(a)] < block.margins[static_cast<size_t>(b)];
        });
        bits.resize(std::min<size_t>(bits.size(), kWeakestPerPlace));
        for (size_t i = 0; i < bits.size(); ++i)
            for (size_t j = i + 1; j < bits.size(); ++j) {
                const int a = std::min(bits[i], bits[j]), b = std::max(bits[i], bits[j]);
                FrameBytes flipped = block.frame;
                flip(flipped, a);
                flip(flipped, b);
                const std::vector<double> other_edges =
                    burst_edges(flipped, sync_start_, low_cycle_);
                // The two frames sound alike up to the first bit flipped; compared from there to
                // the end of the second one's path, or for so long (farther only makes them
                // differ more).
                const auto from = std::max<int64_t>(
                    first_, static_cast<int64_t>(std::floor(edges_[2 + a])) - before_);
                const auto to = std::min<int64_t>(
                    {last_,
                     static_cast<int64_t>(std::ceil(std::max(edges_[3 + b], other_edges[3 + b]))) +
                         after_,
                     from + static_cast<int64_t>(std::ceil(kTwoBitComparedS * working_rate_))});
                if (to <= from) continue;
                // (other[i] is the other frame at sent_[at + i].)
                const int64_t at = from - first_;
                sound(other_edges, low_cycle_, sent_from_ + at,
                      static_cast<size_t>(to - from) + taps_, other);
                std::vector<double> through(static_cast<size_t>(to - from));
                for (size_t i = 0; i < through.size(); ++i) {
                    double d = 0;
                    for (size_t k = 0; k < taps_; ++k)
                        d += path_[k] * (other[i + taps_ - k] -
                                         sent_[static_cast<size_t>(at) + i + taps_ - k]);
                    through[i] = d;
                }
                double worse = 0, distance = 0;
                weigh(whitened(through, static_cast<int64_t>(count) - (from - first_)),
                      from - first_, worse, distance);
                if (distance > 0) least = std::min(least, certainty(worse, distance));
                // Weighed plainly too, the less sure counting: the whitened weighing trusts
                // most where the path leaves least, and a reading bent where it leaves most
                // (two bursts each half way between their values) may be no surer than that.
                double plain_worse = 0, plain_distance = 0;
                for (size_t i = 0; i < through.size(); ++i) {
                    const double d = through[i];
                    plain_worse += d * d - 2 * left_[static_cast<size_t>(from - first_) + i] * d;
                    plain_distance += d * d;
                }
                if (plain_distance > 0)
                    least = std::min(least,
                                     plain_worse / (2 * plain_noise_ * std::sqrt(plain_distance)));
            }
    }
    return least;
}

double FittedFrame::against_swaps(const ReceivedBlock& block) const {
    // Every swap of two bits of one tone that differ, up to a few bits apart (within a byte or
    // across two), after the sync byte; by the places of its two bits, for a change of those
    // places is all the checksum sees of it.
    struct Swap {
        int a, b;  // its bits
        Difference difference;
    };
    std::vector<Swap> swaps[8][8];
    std::vector<double> other;
    for (int a = 8; a < kFrameBits; ++a)
        for (int b = a + 2; b < std::min(kFrameBits, a + kSwapApart + 1); b += 2) {
            if (bit_of(block.frame, a) == bit_of(block.frame, b)) continue;
            FrameBytes swapped = block.frame;
            flip(swapped, a);
            flip(swapped, b);
            if (control_index(swapped[1]) < 0) continue;
            const std::vector<double> other_edges = burst_edges(swapped, sync_start_, low_cycle_);
            // The frames differ from bit a's burst to the end of bit b's.
            const int64_t at =
                std::max<int64_t>(0, static_cast<int64_t>(std::floor(edges_[2 + a])) - sent_from_);
            const int64_t to =
                std::min<int64_t>(static_cast<int64_t>(sent_.size()),
                                  static_cast<int64_t>(std::ceil(edges_[3 + b])) + 1 - sent_from_);
            if (to <= at) continue;
            sound(other_edges, low_cycle_, sent_from_ + at, static_cast<size_t>(to - at), other);
            Swap swap{a, b, {}};
            difference(other, at, swap.difference);
            swaps[std::min(a % 8, b % 8)][std::max(a % 8, b % 8)].push_back(std::move(swap));
        }
    // Swaps combine when one ends before the other begins.
    const auto apart = [](const Swap& x, const Swap& y) { return x.b < y.a || y.b < x.a; };
    const auto cross = [](const std::vector<double>& x, int64_t x_from,
                          const std::vector<double>& y, int64_t y_from) {
        const int64_t from = std::max(x_from, y_from);
        const int64_t to = std::min(x_from + static_cast<int64_t>(x.size()),
                                    y_from + static_cast<int64_t>(y.size()));
        double sum = 0;
        for (int64_t n = from; n < to; ++n)
            sum += x[static_cast<size_t>(n - x_from)] * y[static_cast<size_t>(n - y_from)];
        return sum;
    };
    double least = kSure;
    // Two swaps of the same places in two bytes.
    for (int p = 0; p < 8; ++p)
        for (int q = p + 2; q < 8; q += 2) {
            const std::vector<Swap>& of = swaps[p][q];
            for (size_t i = 0; i < of.size(); ++i)
                for (size_t j = i + 1; j < of.size(); ++j) {
                    if (!apart(of[i], of[j])) continue;
                    const Difference &x = of[i].difference, &y = of[j].difference;
                    const double c = cross(x.through_path, x.from, y.through_path, y.from);
                    const double distance = x.distance + y.distance + 2 * c;
                    if (distance > 0)
                        least = std::min(least, certainty(x.worse + y.worse + 2 * c, distance));
                    // Weighed plainly too, as frames two bits apart are.
                    const double pc = cross(x.plain, x.from, y.plain, y.from);
                    const double plain_distance = x.plain_distance + y.plain_distance + 2 * pc;
                    if (plain_distance > 0)
                        least = std::min(least, (x.plain_worse + y.plain_worse + 2 * pc) /
                                                    (2 * plain_noise_ * std::sqrt(plain_distance)));
                }
        }
    // Three swaps of places (p, q), (p, r) and (q, r) in three bytes.
    for (int p = 0; p < 8; ++p)
        for (int q = p + 2; q < 8; q += 2)
            for (int r = q + 2; r < 8; r += 2)
                for (const Swap& x : swaps[p][q])
                    for (const Swap& y : swaps[p][r]) {
                        if (!apart(x, y)) continue;
                        const double xy = cross(x.difference.through_path, x.difference.from,
                                                y.difference.through_path, y.difference.from);
                        for (const Swap& z : swaps[q][r]) {
                            if (!apart(x, z) || !apart(y, z)) continue;
                            const double c = xy +
                                             cross(x.difference.through_path, x.difference.from,
                                                   z.difference.through_path, z.difference.from) +
                                             cross(y.difference.through_path, y.difference.from,
                                                   z.difference.through_path, z.difference.from);
                            const double distance = x.difference.distance + y.difference.distance +
                                                    z.difference.distance + 2 * c;
                            const double worse = x.difference.worse + y.difference.worse +
                                                 z.difference.worse + 2 * c;
                            if (distance > 0) least = std::min(least, certainty(worse, distance));
                        }
                    }
    return least;
}

void FittedFrame::sound_closed(const std::vector<double>& edges, int64_t from, size_t count,
                               std::vector<double>& out) const {
    sound(edges, low_cycle_, from, count, out);
    const double low_end = edges.back() + kClosingLowCycles * low_cycle_;
    const double high_cycle = low_cycle_ / 2;
    for (size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(from) + static_cast<double>(n);
        if (t < edges.back()) continue;
        const bool low = t < low_end;
        const double cycles = low ? (t - edges.back()) / low_cycle_ : (t - low_end) / high_cycle;
        const auto cycle = static_cast<size_t>(cycles);
        if (!low && cycle >= std::size(kClosingHighLevels)) break;
        const double level =
            low ? kClosingLowLevels[std::min<size_t>(cycle, 3)] : kClosingHighLevels[cycle];
        out[n] = level * std::sin(2 * std::numbers::pi * cycles);
    }
}

double FittedFrame::against_slips(const ToneCorrelation& correlation) const {
    // The frame read, then its closing burst, against the frame less its last pair, then the
    // closing burst. (A frame a pair longer is not weighed: after a frame that repeats one
    // pattern, an echo of the pattern from farther than the path reaches sounds like more of
    // it, and no reading seen slipped that way.)
    const std::vector<double>& read = edges_;
    std::vector<std::vector<double>> others;
    others.emplace_back(edges_.begin(), edges_.end() - 2);
    const double closing = (kClosingLowCycles + kClosingHighCycles / 2.0) * low_cycle_;
    // They differ from the start of the last pair read (and its path from a little before) to
    // the end of the latest closing burst and its path.
    const auto from = static_cast<int64_t>(std::floor(edges_[edges_.size() - 3])) - before_ -
                      static_cast<int64_t>(whitener_.size());
    double latest = 0;
    for (const std::vector<double>& e : others) latest = std::max(latest, e.back());
    const auto to = static_cast<int64_t>(std::ceil(latest + closing)) + after_;
    if (to * step_ >= correlation.end()) return kSure;
    const auto length = static_cast<size_t>(to - from);
    // Sounded from `taps` (and the latest far echo) before `from`, so that each sample's
    // filter is whole; through the path and the far echoes.
    int64_t reach = 0;
    for (const FarEcho& echo : far_echoes_)
        reach = std::max(reach, echo.first_tap + static_cast<int64_t>(echo.gains.size()));
    const int64_t sounded_from = from - static_cast<int64_t>(taps_) + before_ - reach;
    const auto through_path = [&](const std::vector<double>& sent, size_t n) {
        const size_t at = n + static_cast<size_t>(reach);
        double y = 0;
        for (size_t k = 0; k < taps_; ++k) y += path_[k] * sent[at + taps_ - k];
        for (const FarEcho& echo : far_echoes_)
            for (size_t j = 0; j < echo.gains.size(); ++j)
                y += echo.gains[j] *
                     sent[at + taps_ - static_cast<size_t>(before_ + echo.first_tap) - j];
        return y;
    };
    const size_t sounded = length + taps_ + static_cast<size_t>(reach) + 1;
    std::vector<double> sent, other, left(length), through(length);
    sound_closed(read, sounded_from, sounded, sent);
    for (size_t n = 0; n < length; ++n) {
        const double at = static_cast<double>((from + static_cast<int64_t>(n)) * step_);
        left[n] = correlation.plain(at, at + step_) / step_ - mean_ - through_path(sent, n);
    }
    const std::vector<double> white_left = whitened(left, static_cast<int64_t>(length));
    double least = kSure;
    for (const std::vector<double>& e : others) {
        sound_closed(e, sounded_from, sounded, other);
        for (size_t m = 0; m < other.size(); ++m) other[m] -= sent[m];
        for (size_t n = 0; n < length; ++n) through[n] = through_path(other, n);
        const std::vector<double> white = whitened(through, static_cast<int64_t>(length));
        double worse = 0, distance = 0;
        for (size_t n = 0; n < length; ++n) {
            worse += white[n] * white[n] - 2 * white_left[n] * white[n];
            distance += white[n] * white[n];
        }
        if (distance > 0) least = std::min(least, certainty(worse, distance));
    }
    return least;
}

}  // namespace

double weighing_reaches(const ReceivedBlock& block, double rate_hz) {
    // The frame a pair shorter is weighed to the end of the closing burst after the frame read
    // and its path (with a little to spare for the frame timed again).
    const double low_cycle = block.speed * kLowCycleSamples * rate_hz / kNominalRateHz;
    return block.edges[kFrameBits] +
           (kClosingLowCycles + kClosingHighCycles / 2.0 + kReachSpareCycles) * low_cycle +
           (kPathAfterS + kPathBeforeS) * rate_hz;
}

double frame_certainty(const ToneCorrelation& correlation, const ReceivedBlock& block,
                       double rate_hz) {
    if (block.bytes_received != kFrameBytes) return kSure;
    FittedFrame fitted;
    if (!fitted.fit(correlation, block, rate_hz)) return fitted.noise();
    const double two = fitted.against_two_bit_changes(block), swaps = fitted.against_swaps(block);
    const double slips = fitted.against_slips(correlation);
    return std::min({two, swaps, slips + kDoubtfulBelow});
}

}  // namespace decode
