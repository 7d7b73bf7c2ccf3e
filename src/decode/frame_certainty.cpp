#include "decode/frame_certainty.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "decode/least_squares.h"
#include "decode/opening.h"
#include "decode/sounding.h"
#include "decode/signal_format.h"

namespace decode {

namespace {

// The path is fitted at about half the nominal rate: the tones are well below it, and the filter's
// taps and their cost stay the same at any rate.
constexpr double kWorkingRateHz = kNominalRateHz / 2;
// The path's filter: from a little before the direct sound (the reading's timing is not exact)
// to this long after it.
constexpr double kPathBeforeS = 0.002;
constexpr double kPathAfterS = 0.030;
// Of each place in the bytes, the bits read least surely are tried in pairs.
constexpr int kWeakestPerPlace = 3;
constexpr double kRidge = 1e-3;

}  // namespace

double frame_certainty(const ToneCorrelation& correlation, const ReceivedBlock& block,
                       double rate_hz) {
    constexpr double kSure = std::numeric_limits<double>::infinity();
    if (block.bytes_received != kFrameBytes) return kSure;
    const int step = std::max(1, static_cast<int>(std::lround(rate_hz / kWorkingRateHz)));
    const double low_cycle =
        block.speed * kLowCycleSamples * rate_hz / kNominalRateHz / static_cast<double>(step);
    const double sync_start = block.edges[0] / step;
    const std::vector<double> edges = burst_edges(block.frame, sync_start, low_cycle);
    const double working_rate = rate_hz / step;
    const auto before = static_cast<int64_t>(std::ceil(kPathBeforeS * working_rate));
    const auto after = static_cast<int64_t>(std::ceil(kPathAfterS * working_rate));
    const size_t taps = static_cast<size_t>(before + after);
    // The stretch fitted: from the lead-in to the end of the last bit, where every sample heard
    // is in; the sounded frame from `taps` earlier, so that each sample's filter is whole.
    const auto first = static_cast<int64_t>(std::floor(edges.front()));
    const auto last = static_cast<int64_t>(std::floor(edges.back()));
    if ((first - after) * step < correlation.begin() || last * step >= correlation.end())
        return kSure;
    const size_t count = static_cast<size_t>(last - first);
    std::vector<double> heard(count);
    double mean = 0;
    for (size_t n = 0; n < count; ++n) {
        const double from = static_cast<double>((first + static_cast<int64_t>(n)) * step);
        heard[n] = correlation.plain(from, from + step) / step;
        mean += heard[n];
    }
    mean /= static_cast<double>(count);
    for (double& h : heard) h -= mean;
    // sent[m] is the frame sounded at first - after + m: heard[n] = sum_k path[k] sent[n + after
    // - k + ... ], with path tap k for a delay of k - before samples.
    const int64_t sent_from = first - after;
    std::vector<double> sent;
    sound(edges, low_cycle, sent_from, count + taps, sent);
    const auto sent_at = [&](const std::vector<double>& s, size_t n, size_t k) {
        // The frame sounded k - before samples before heard[n].
        return s[n + static_cast<size_t>(after) + static_cast<size_t>(before) - k];
    };
    // The normal equations, with the sent frame's correlation taken as stationary (a Toeplitz
    // system), and the path.
    std::vector<double> row(taps, 0.0), right(taps, 0.0), path;
    // (Of the stretch alone, so that the system is positive definite.)
    for (size_t k = 0; k < taps; ++k)
        for (size_t n = 0; n < count; ++n) {
            if (n >= k) row[k] += sent[n + taps] * sent[n + taps - k];
            right[k] += heard[n] * sent_at(sent, n, k);
        }
    // The two tones and their sidebands do not fill the band, so the taps are told apart only
    // where the signal has power: a little ridge keeps the rest of the path at 0.
    row[0] *= 1 + kRidge;
    if (!solve_toeplitz(row, right, path)) return std::numeric_limits<double>::quiet_NaN();
    const auto through_path = [&](const std::vector<double>& s, size_t n) {
        double y = 0;
        for (size_t k = 0; k < taps; ++k) y += path[k] * sent_at(s, n, k);
        return y;
    };
    std::vector<double> left(count);
    double left_energy = 0;
    for (size_t n = 0; n < count; ++n) {
        left[n] = heard[n] - through_path(sent, n);
        left_energy += left[n] * left[n];
    }
    const double noise =
        std::sqrt(left_energy / static_cast<double>(std::max<size_t>(1, count - taps)));
    if (!(noise > 0)) return kSure;

    // The pairs tried: in each place of the bytes after the sync byte, the least sure few bits.
    double least = kSure;
    std::vector<double> other;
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
                flipped[a / 8] ^= 0x80 >> (a % 8);
                flipped[b / 8] ^= 0x80 >> (b % 8);
                // (`other` is what the other frame sounds like less the frame read.)
                const std::vector<double> other_edges = burst_edges(flipped, sync_start, low_cycle);
                // The two frames sound alike up to the first bit flipped; compared from there to
                // the end of the second one's path (farther only makes them differ more).
                const auto from = std::max<int64_t>(
                    first, static_cast<int64_t>(std::floor(edges[2 + a])) - before);
                const auto to = std::min<int64_t>(
                    last,
                    static_cast<int64_t>(std::ceil(std::max(edges[3 + b], other_edges[3 + b]))) +
                        after);
                if (to <= from) continue;
                sound(other_edges, low_cycle, sent_from, count + taps, other);
                for (size_t m = 0; m < other.size(); ++m) other[m] -= sent[m];
                double worse = 0, distance = 0;
                for (auto t = from; t < to; ++t) {
                    const auto n = static_cast<size_t>(t - first);
                    const double d = through_path(other, n);
                    // What the other frame leaves, less what the frame read leaves.
                    worse += d * d - 2 * left[n] * d;
                    distance += d * d;
                }
                if (distance > 0)
                    least = std::min(least, worse / (2 * noise * std::sqrt(distance)));
            }
    }
    return least;
}

}  // namespace decode
