#include "decode/single_echo.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "decode/opening.h"
#include "decode/search_limits.h"
#include "decode/signal_format.h"

namespace decode {

namespace {

// The block's longest span (its opening and 24 bytes of all ones), the least gain worth
// filtering and the most that the filter keeps stable, how far either side of an estimated
// delay, in low cycles, other delays are tried, of how many of the strongest delays, how far
// either side of the best the delay is then set closely, and the steps of each search by golden
// section.
constexpr double kLongestBlockLowCycles =
    kPairLowCycles + kFrameBytes * 4 * (kLowOneCycles + kHighOneCycles / 2.0);
constexpr double kSingleEchoLeastGain = 0.15;
constexpr double kSingleEchoMostGain = 0.95;
constexpr int kSingleEchoOtherCycles = 1;
constexpr size_t kSingleEchoPeaks = 3;
constexpr double kSingleEchoDelayReachCycles = 1.0 / 16;
constexpr int kGoldenSteps = 10;

}  // namespace

namespace {

// The inverse filter of a single echo of `delay` samples and `gain`: y(t) = r(t) - g y(t - d),
// y before the start taken as 0. Returns the energy it leaves, least where it takes the echo off.
double inverse_filter(const std::vector<double>& heard, double delay, double gain,
                      std::vector<double>& y) {
    y.resize(heard.size());
    double left = 0;
    for (size_t n = 0; n < y.size(); ++n) {
        const double back = static_cast<double>(n) - delay;
        double echo = 0;
        if (back >= 0) {
            const auto k = static_cast<size_t>(back);
            const double fraction = back - static_cast<double>(k);
            echo = y[k] * (1 - fraction) + (k + 1 < n ? y[k + 1] * fraction : 0.0);
        }
        y[n] = heard[n] - gain * echo;
        left += y[n] * y[n];
    }
    return left;
}

// The least of f over [lo, hi] by a golden section search, and where it is (`at`).
template <typename F>
double least_of(const F& f, double lo, double hi, double& at) {
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double x1 = hi - ratio * (hi - lo), x2 = lo + ratio * (hi - lo);
    double f1 = f(x1), f2 = f(x2);
    for (int step = 0; step < kGoldenSteps; ++step) {
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - ratio * (hi - lo);
            f1 = f(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + ratio * (hi - lo);
            f2 = f(x2);
        }
    }
    at = f1 < f2 ? x1 : x2;
    return std::min(f1, f2);
}

}  // namespace

bool echo_region(const ToneCorrelation& correlation, double rate_hz, double tones_start, bool final,
                 bool& ran_out, Region& out, double until) {
    const double cycle = kLowCycleSamples * rate_hz / kNominalRateHz;
    const double longest = kEchoLongestS * rate_hz;
    // From before the leader, so that the filter takes in all that may echo into the leader and
    // the tones; to where the longest block's longest echo ends, so that the echo's tail counts.
    const auto first =
        std::max(correlation.begin(),
                 static_cast<int64_t>(std::floor(tones_start - leader_samples(cycle) - longest)));
    auto last = static_cast<int64_t>(
        std::ceil(std::min(until, tones_start + kLongestBlockLowCycles * cycle + longest)));
    if (last > correlation.end()) {
        ran_out = !final;
        if (ran_out) return false;
        last = correlation.end();
    }
    if (last - first < leader_samples(cycle)) return false;
    out.first = first;
    out.tones_start = tones_start;
    out.heard.resize(static_cast<size_t>(last - first + 1));
    for (size_t n = 0; n < out.heard.size(); ++n)
        out.heard[n] = correlation.sample(first + static_cast<int64_t>(n));
    return true;
}

bool estimate_single_echo(const ToneCorrelation& correlation, double rate_hz, const Region& region,
                          SingleEcho& echo) {
    const double cycle = kLowCycleSamples * rate_hz / kNominalRateHz;
    const double longest = kEchoLongestS * rate_hz;
    const double shortest = kEchoShortestCycles * cycle;
    const double tones_start = region.tones_start;
    const double tones_end = tones_start + kLongestBlockLowCycles * cycle;
    // The low tone's complex amplitude over each low cycle of the block, against itself `delay`
    // earlier. The direct sound's low bursts start in either of two phases as the bits before
    // them fall, so that, apart from the echo and data that repeats, their products average out;
    // an echo of delay d turns what is left at d by e^{-i w d}.
    std::vector<std::complex<double>> amplitudes;
    for (double a = tones_start; a + cycle <= tones_end; a += cycle)
        amplitudes.push_back(correlation.low(a, a + cycle));
    const auto against = [&](double delay) {
        std::complex<double> total = 0;
        double a = tones_start;
        for (const std::complex<double>& z : amplitudes) {
            total += z * std::conj(correlation.low(a - delay, a + cycle - delay));
            a += cycle;
        }
        return total;
    };
    // The strongest few peaks of that over the delays, each timed closely by its phase (up to
    // whole low cycles).
    std::vector<std::pair<double, double>> peaks;  // strength, delay
    {
        std::vector<double> strengths, delays;
        for (double d = shortest; d <= longest; d += kEchoCoarseStepCycles * cycle) {
            delays.push_back(d);
            strengths.push_back(std::abs(against(d)));
        }
        for (size_t k = 0; k < delays.size(); ++k)
            if ((k == 0 || strengths[k] > strengths[k - 1]) &&
                (k + 1 == delays.size() || strengths[k] >= strengths[k + 1]))
                peaks.emplace_back(strengths[k], delays[k]);
        std::sort(peaks.begin(), peaks.end(), std::greater<>());
        if (peaks.size() > kSingleEchoPeaks) peaks.resize(kSingleEchoPeaks);
    }
    const double omega = correlation.low_omega();
    const double turn = 2 * std::numbers::pi / omega;  // one low cycle
    std::vector<double> candidates;
    for (const auto& [strength, coarse] : peaks) {
        double best = -1, delay = coarse;
        for (double d = coarse - kEchoCoarseStepCycles * cycle;
             d <= coarse + kEchoCoarseStepCycles * cycle; d += kEchoFineStepCycles * cycle) {
            const double at = std::abs(against(d));
            if (at > best) {
                best = at;
                delay = d;
            }
        }
        delay +=
            std::remainder(-std::arg(against(delay)) - omega * delay, 2 * std::numbers::pi) / omega;
        for (int k = -kSingleEchoOtherCycles; k <= kSingleEchoOtherCycles; ++k)
            if (delay + k * turn >= shortest) candidates.push_back(delay + k * turn);
    }

    // Of those delays, with each one's gain found by a golden section search, the echo whose
    // inverse filter leaves the least energy: its tail after the tones and all. Its delay and
    // gain are then set closely by the same search, in turn.
    std::vector<double> y;
    const auto left = [&](double d, double g) { return inverse_filter(region.heard, d, g, y); };
    double least = std::numeric_limits<double>::infinity();
    for (const double d : candidates) {
        double g = 0;
        const double e = least_of([&](double x) { return left(d, x); }, 0, kSingleEchoMostGain, g);
        if (e < least) {
            least = e;
            echo = {d, g};
        }
    }
    if (!(least < std::numeric_limits<double>::infinity())) return false;
    const double reach = kSingleEchoDelayReachCycles * cycle;
    least_of([&](double x) { return left(x, echo.gain); }, echo.delay - reach, echo.delay + reach,
             echo.delay);
    least_of([&](double x) { return left(echo.delay, x); }, 0, kSingleEchoMostGain, echo.gain);
    return echo.gain >= kSingleEchoLeastGain;
}

void take_off_echo(const Region& region, const SingleEcho& echo, Region& less) {
    less.first = region.first;
    less.tones_start = region.tones_start;
    inverse_filter(region.heard, echo.delay, echo.gain, less.heard);
}

}  // namespace decode
