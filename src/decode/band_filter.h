// Band-pass around the two tones: removes DC, hum and AC-coupling drift below them and
// noise above them before the tone bursts are timed.
#pragma once

#include <array>
#include <complex>

namespace decode {

class BandFilter {
  public:
    explicit BandFilter(double rate_hz);

    double process(double x) {
        for (Section& s : sections_) {
            const double y = s.b0 * x + s.z1;
            s.z1 = s.b1 * x - s.a1 * y + s.z2;
            s.z2 = s.b2 * x - s.a2 * y;
            x = y;
        }
        return x;
    }

    // Sets the state as if the input had stayed at `level` forever, so that a recording that
    // starts at a constant level (inside a leader) does not ring as it would for a step.
    void settle_at(double level);

    // How many samples a steady tone of the given frequency comes out late (negative: early).
    double phase_delay_samples(double tone_hz) const;

  private:
    std::complex<double> response(double hz) const;
    // Transposed direct form II biquad, a0 normalised to 1.
    struct Section {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
    };
    static Section high_pass(double rate_hz, double corner_hz, double q);
    static Section low_pass(double rate_hz, double corner_hz, double q);

    double rate_hz_;
    std::array<Section, 3> sections_;
};

}  // namespace decode
