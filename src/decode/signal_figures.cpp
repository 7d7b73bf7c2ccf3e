#include "decode/signal_figures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "decode/signal_format.h"

namespace decode {

namespace {
// The figures of a block: how far from each change of tone its bursts are measured, in low
// cycles, and the highest SNR told (a clean digital signal has no noise to speak of).
constexpr double kMeasureMarginCycles = 0.15;
constexpr double kMaxSnrDb = 60;
constexpr double kHeardToneLeeway = 0.015;  // of the tone, between its phase and the timing
}  // namespace

void measure_signal(const ToneCorrelation& correlation, double rate_hz, ReceivedBlock& block) {
    const double nominal_low_cycle = kLowCycleSamples * rate_hz / kNominalRateHz;
    // The figures are measured over the whole bytes read.
    const int bit_count = block.bytes_received * 8;
    if (bit_count == 0 || block.edges[0] - nominal_low_cycle < correlation.begin()) return;
    double total = 0;
    for (int bit = 0; bit < bit_count; ++bit) {
        const bool one = (block.frame[bit / 8] >> (7 - bit % 8)) & 1;
        total += bit % 2 == 0 ? (one ? kLowOneCycles : kLowZeroCycles)
                              : (one ? kHighOneCycles : kHighZeroCycles) / 2.0;
    }
    const double low_cycle = (block.edges[bit_count] - block.edges[0]) / total;
    if (!(low_cycle > 0)) return;

    // Per tone: the phase it turns by within its bursts against the nominal tone (its
    // frequency), then its part of each burst's energy in that frequency (the rest is noise).
    const double omega[2] = {correlation.low_omega(), correlation.high_omega()};
    const double cycle[2] = {low_cycle, low_cycle / 2};
    double turn_sum[2] = {0, 0}, turn_weight[2] = {0, 0};
    const auto sum = [&](int tone, double from, double to) {
        return tone == 0 ? correlation.low(from, to) : correlation.high(from, to);
    };
    const auto for_each_burst = [&](auto&& visit) {
        for (int bit = 0; bit < bit_count; ++bit) {
            const int tone = bit % 2;
            // Clear of the changes of tone, where echoes and the path blur the bursts.
            const double from = block.edges[bit] + kMeasureMarginCycles * low_cycle;
            const double to = block.edges[bit + 1] - kMeasureMarginCycles * low_cycle;
            const int whole = static_cast<int>((to - from) / cycle[tone]);
            if (whole >= 1) visit(tone, from, whole);
        }
    };
    for_each_burst([&](int tone, double from, int whole) {
        if (whole < 2) return;
        const double span = (whole - 1) * cycle[tone];
        const std::complex<double> first = sum(tone, from, from + cycle[tone]);
        const std::complex<double> last = sum(tone, from + span, from + span + cycle[tone]);
        const double weight = std::abs(first) * std::abs(last) * span * span;
        turn_sum[tone] += weight * std::arg(last * std::conj(first)) / span;
        turn_weight[tone] += weight;
    });
    // Radians per sample off the nominal tone. Where noise leaves the bursts' phases too
    // rough for that (far from what the block's timing says), the timing's figure stands.
    double offset[2] = {0, 0};
    for (int tone = 0; tone < 2; ++tone) {
        const double timed = omega[tone] * (nominal_low_cycle / low_cycle - 1);
        offset[tone] = timed;
        if (turn_weight[tone] > 0) {
            const double heard = turn_sum[tone] / turn_weight[tone];
            if (std::abs(heard - timed) <= kHeardToneLeeway * omega[tone]) offset[tone] = heard;
        }
    }

    // Each burst's interior is fitted with a sine of its tone's frequency as heard (a sum
    // against the nominal tone alone would take in part of the tone's mirror image when the
    // two differ), and what the sine leaves is noise.
    double tone_energy = 0, all_energy = 0, samples = 0;
    int windows = 0;
    for_each_burst([&](int tone, double from, int whole) {
        const double p = std::ceil(from), q = std::floor(from + whole * cycle[tone]);
        const double n = q - p;
        if (n < 2) return;
        const double heard = omega[tone] + offset[tone];
        // Sum of e^{i a k} for k from p to q - 1.
        const auto run = [&](double a) {
            const std::complex<double> step = std::polar(1.0, a);
            if (std::abs(1.0 - step) < 1e-12) return std::polar(n, a * p);
            return std::polar(1.0, a * p) * (1.0 - std::polar(1.0, a * n)) / (1.0 - step);
        };
        // The fit: a e^{i w k} + conj(a) e^{-i w k} + c, at the heard w, from the sum z against
        // the nominal tone and the plain sum m: z = a s1 + conj(a) s2 + c s0, m = 2 Re(a t) + c n.
        const std::complex<double> z = sum(tone, p, q);
        const double m = correlation.plain(p, q);
        const std::complex<double> s1 = run(heard - omega[tone]), s2 = run(-(heard + omega[tone]));
        const std::complex<double> s0 = run(-omega[tone]), t = run(heard);
        const std::complex<double> i(0, 1);
        const std::complex<double> col_x = s1 + s2, col_y = i * (s1 - s2);
        const double matrix[3][3] = {{col_x.real(), col_y.real(), s0.real()},
                                     {col_x.imag(), col_y.imag(), s0.imag()},
                                     {2 * t.real(), -2 * t.imag(), n}};
        const double right[3] = {z.real(), z.imag(), m};
        const auto determinant = [](const double(&a)[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                   a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        const double whole_determinant = determinant(matrix);
        if (!(std::abs(whole_determinant) > 0)) return;
        double solved[3];
        for (int column = 0; column < 3; ++column) {
            double replaced[3][3];
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) replaced[r][k] = k == column ? right[r] : matrix[r][k];
            solved[column] = determinant(replaced) / whole_determinant;
        }
        const std::complex<double> a(solved[0], solved[1]);
        const double c = solved[2];
        const double sine = 2 * std::norm(a) * n + 2 * std::real(a * a * run(2 * heard));
        tone_energy += sine;
        all_energy += correlation.square(p, q) - c * c * n - 4 * c * std::real(a * t);
        samples += n;
        ++windows;
    });
    if (samples <= 0) return;
    // Each fit takes two samples' worth of the noise into the sine, and the mean one more.
    const double noise =
        std::max(0.0, all_energy - tone_energy) / std::max(1.0, samples - 3 * windows);
    const double tone_power = std::max(1e-30, (tone_energy - 2 * noise * windows) / samples);
    // The noise is white over half the rate; the figure tells what falls in the 5.5 kHz band
    // of the signal itself.
    const double noise_in_band = noise * (kNominalRateHz / 2) / (rate_hz / 2);

    SignalFigures& f = block.signal;
    f.measured = true;
    f.level_dbfs = 10 * std::log10(tone_power);
    f.low_hz = (omega[0] + offset[0]) * rate_hz / (2 * std::numbers::pi);
    f.high_hz = (omega[1] + offset[1]) * rate_hz / (2 * std::numbers::pi);
    f.timing_error_pct = (low_cycle / nominal_low_cycle - 1) * 100;
    f.snr_db = noise_in_band > 0 ? std::min(kMaxSnrDb, 10 * std::log10(tone_power / noise_in_band))
                                 : kMaxSnrDb;
}

}  // namespace decode
