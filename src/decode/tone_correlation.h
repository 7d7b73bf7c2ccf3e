// Running sums of the input (before the band filter, which would bend each burst's phase for a
// while after every change of tone) against the two tones, of itself and of its square, sample by
// sample: the correlation of any stretch with either tone, and its energy, in constant time.
// They let the reader time each burst by where its tone's complex amplitude steps (where the
// direct sound changes tone), which echoes and reverberation do not move the way they move the
// zero crossings; and they give the report its tone frequencies, levels and noise.
#pragma once

#include <algorithm>
#include <complex>
#include <cstdint>
#include <vector>

namespace decode {

class ToneCorrelation {
  public:
    explicit ToneCorrelation(double rate_hz);

    void add(double y) {
        const Sums& last = sums_.back();
        sums_.push_back({last.low + y * low_phasor_, last.high + y * high_phasor_, last.plain + y,
                         last.square + y * y});
        low_phasor_ *= low_step_;
        high_phasor_ *= high_step_;
        if (++since_exact_ == kExactEvery) renormalise();
    }

    // Over [from, to) in samples of the recording (fractional bounds interpolate): the sum of
    // y times e^{-i w n} for the nominal low or high tone's w, the sum of y and of y squared.
    std::complex<double> low(double from, double to) const { return at(from, to, &Sums::low); }
    std::complex<double> high(double from, double to) const { return at(from, to, &Sums::high); }
    double square(double from, double to) const;
    double plain(double from, double to) const;
    // Sample n of the recording, as added.
    double sample(int64_t n) const {
        return plain(static_cast<double>(n), static_cast<double>(n + 1));
    }
    // The nominal tones in radians per sample at this rate.
    double low_omega() const { return low_omega_; }
    double high_omega() const { return 2 * low_omega_; }
    // The samples added so far, and the first one still held.
    int64_t end() const { return first_ + static_cast<int64_t>(sums_.size()) - 1; }
    int64_t begin() const { return first_; }

    // Lets go of the sums before `sample`.
    void forget_before(double sample);

  private:
    struct Sums {
        std::complex<double> low, high;
        double plain = 0;
        double square = 0;
    };
    static constexpr int kExactEvery = 4096;
    void renormalise();
    template <typename T>
    T sum_to(double n, T Sums::*field) const;
    std::complex<double> at(double from, double to, std::complex<double> Sums::*field) const {
        return sum_to(to, field) - sum_to(from, field);
    }

    double low_omega_;
    std::complex<double> low_step_, high_step_;
    std::complex<double> low_phasor_{1, 0}, high_phasor_{1, 0};
    int since_exact_ = 0;
    int64_t first_ = 0;               // the sample whose sum sums_[0] is the start of
    std::vector<Sums> sums_{Sums{}};  // sums_[k]: of the samples before first_ + k
};

template <typename T>
inline T ToneCorrelation::sum_to(double n, T Sums::*field) const {
    const double k =
        std::clamp(n - static_cast<double>(first_), 0.0, static_cast<double>(sums_.size() - 1));
    const auto whole = static_cast<size_t>(k);
    const double fraction = k - static_cast<double>(whole);
    const T& a = sums_[whole].*field;
    if (fraction == 0 || whole + 1 >= sums_.size()) return a;
    return a + (sums_[whole + 1].*field - a) * fraction;
}

}  // namespace decode
