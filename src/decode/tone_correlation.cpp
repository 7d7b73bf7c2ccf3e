#include "decode/tone_correlation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "decode/signal_format.h"

namespace decode {

ToneCorrelation::ToneCorrelation(double rate_hz)
    : low_omega_(2 * std::numbers::pi * kLowToneHz / rate_hz),
      low_step_(std::polar(1.0, -low_omega_)),
      high_step_(std::polar(1.0, -2 * low_omega_)) {}

// The phasors are stepped by multiplication; every so often they are set exactly again so
// that rounding does not pile up over a long input.
void ToneCorrelation::renormalise() {
    since_exact_ = 0;
    const double n = static_cast<double>(end());
    const double turn = 2 * std::numbers::pi;
    low_phasor_ = std::polar(1.0, -std::fmod(low_omega_ * n, turn));
    high_phasor_ = std::polar(1.0, -std::fmod(2 * low_omega_ * n, turn));
}

double ToneCorrelation::square(double from, double to) const {
    return sum_to(to, &Sums::square) - sum_to(from, &Sums::square);
}

double ToneCorrelation::plain(double from, double to) const {
    return sum_to(to, &Sums::plain) - sum_to(from, &Sums::plain);
}

void ToneCorrelation::forget_before(double sample) {
    const auto drop = static_cast<int64_t>(std::floor(sample)) - first_;
    // Dropped in large pieces, so that each sample is moved only a few times.
    if (drop <= 0 || static_cast<size_t>(drop) < sums_.size() / 2) return;
    sums_.erase(sums_.begin(), sums_.begin() + drop);
    first_ += drop;
}

}  // namespace decode
