#include "decode/band_filter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace decode {

namespace {
// Second-order high pass (50 Hz hum 19 dB down) and fourth-order low pass, both Butterworth.
// The edges sit far from the tones (689 and 1378 Hz) so that the filter delays the two tones
// by nearly the same time (0.7 samples apart at 11025 Hz); a larger difference moves the
// crossings at each change of tone by up to a quarter of a high cycle and blurs where the
// bursts meet.
constexpr double kHighPassHz = 150.0;
constexpr double kLowPassHz = 3000.0;
constexpr double kLowPassMaxFraction = 0.4;  // of the sample rate, for low rates
constexpr double kButterworthQ = 0.70710678;
constexpr double kButterworthQ1 = 0.54119610;
constexpr double kButterworthQ2 = 1.30656296;
}  // namespace

BandFilter::BandFilter(double rate_hz) : rate_hz_(rate_hz) {
    const double low_pass_hz = std::min(kLowPassHz, kLowPassMaxFraction * rate_hz);
    sections_ = {high_pass(rate_hz, kHighPassHz, kButterworthQ),
                 low_pass(rate_hz, low_pass_hz, kButterworthQ1),
                 low_pass(rate_hz, low_pass_hz, kButterworthQ2)};
}

BandFilter::Section BandFilter::high_pass(double rate_hz, double corner_hz, double q) {
    const double w = 2 * std::numbers::pi * corner_hz / rate_hz;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    Section s;
    s.b0 = (1 + c) / 2 / a0;
    s.b1 = -(1 + c) / a0;
    s.b2 = s.b0;
    s.a1 = -2 * c / a0;
    s.a2 = (1 - alpha) / a0;
    return s;
}

BandFilter::Section BandFilter::low_pass(double rate_hz, double corner_hz, double q) {
    const double w = 2 * std::numbers::pi * corner_hz / rate_hz;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    Section s;
    s.b0 = (1 - c) / 2 / a0;
    s.b1 = (1 - c) / a0;
    s.b2 = s.b0;
    s.a1 = -2 * c / a0;
    s.a2 = (1 - alpha) / a0;
    return s;
}

void BandFilter::settle_at(double level) {
    double x = level;
    for (Section& s : sections_) {
        // The steady output of a section for a constant input is its gain at DC.
        const double y = x * (s.b0 + s.b1 + s.b2) / (1 + s.a1 + s.a2);
        s.z2 = s.b2 * x - s.a2 * y;
        s.z1 = s.b1 * x - s.a1 * y + s.z2;
        x = y;
    }
}

std::complex<double> BandFilter::response(double hz) const {
    const double w = 2 * std::numbers::pi * hz / rate_hz_;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = 1;
    for (const Section& s : sections_)
        h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return h;
}

double BandFilter::phase_delay_samples(double tone_hz) const {
    const double w = 2 * std::numbers::pi * tone_hz / rate_hz_;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    // Each section turns the phase by less than pi in this band, so the sum needs no unwrapping.
    double phase = 0;
    for (const Section& s : sections_) {
        const std::complex<double> h =
            (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
        phase += std::arg(h);
    }
    return -phase / w;
}

}  // namespace decode
