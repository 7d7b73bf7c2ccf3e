// The tone sums of bursts as sent, worked out in closed form: what the running sums of a tone
// hold of a sine burst that starts at its edge, for the stages that take echoes off a reading.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>

namespace decode {

// The integral of e^{i a t} from p to q.
inline std::complex<double> turn_integral(double a, double p, double q) {
    if (std::abs(a) < 1e-12) return q - p;
    // Divided by i a as a product by -i / a: a complex division costs several times as much.
    const std::complex<double> d = std::polar(1.0, a * q) - std::polar(1.0, a * p);
    return {d.imag() / a, -d.real() / a};
}

// The bursts at `edges` as sent (each a sine that starts at its edge, of unit amplitude up to a
// constant), heard at heard[tone] radians per sample against the nominal[tone] the sums are
// taken at, with each burst's turn at its start worked out once.
template <size_t N>
class SentBurstSums {
  public:
    SentBurstSums(const std::array<double, N>& edges, const double heard[2],
                  const double nominal[2])
        : edges_(edges), heard_{heard[0], heard[1]}, nominal_{nominal[0], nominal[1]} {
        for (size_t k = 0; k < N; ++k) start_[k] = std::polar(1.0, -heard_[k % 2] * edges_[k]);
    }

    // What the sums of `tone` over [from, to) hold of the bursts.
    std::complex<double> operator()(int tone, double from, double to) const {
        const auto first = std::upper_bound(edges_.begin(), edges_.end(), from);
        size_t k = first == edges_.begin() ? 0 : static_cast<size_t>(first - edges_.begin()) - 1;
        if (k % 2 != static_cast<size_t>(tone)) ++k;
        const double offset = heard_[tone] - nominal_[tone];
        std::complex<double> total = 0;
        for (; k + 1 < N && edges_[k] < to; k += 2) {
            const double p = std::max(from, edges_[k]), q = std::min(to, edges_[k + 1]);
            if (q <= p) continue;
            total += start_[k] * turn_integral(offset, p, q);
        }
        return total;
    }

  private:
    std::array<double, N> edges_;
    double heard_[2], nominal_[2];
    std::array<std::complex<double>, N> start_;  // e^{-i heard edges[k]} for each burst's tone
};

}  // namespace decode
