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
    return (std::polar(1.0, a * q) - std::polar(1.0, a * p)) / std::complex<double>(0, a);
}

// What the sums of `tone` over [from, to) hold of the bursts at `edges` as sent (each a sine that
// starts at its edge, of unit amplitude up to a constant), heard at `heard` radians per sample
// against the nominal `nominal`.
template <size_t N>
std::complex<double> sent_sum(const std::array<double, N>& edges, int tone, double heard,
                              double nominal, double from, double to) {
    const auto first = std::upper_bound(edges.begin(), edges.end(), from);
    size_t k = first == edges.begin() ? 0 : static_cast<size_t>(first - edges.begin()) - 1;
    if (k % 2 != static_cast<size_t>(tone)) ++k;
    std::complex<double> total = 0;
    for (; k + 1 < N && edges[k] < to; k += 2) {
        const double p = std::max(from, edges[k]), q = std::min(to, edges[k + 1]);
        if (q <= p) continue;
        total += std::polar(1.0, -heard * edges[k]) * turn_integral(heard - nominal, p, q);
    }
    return total;
}

}  // namespace decode
