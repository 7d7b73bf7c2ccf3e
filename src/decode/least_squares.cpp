#include "decode/least_squares.h"

#include <cmath>

namespace decode {

namespace {
// A prediction error this small against the diagonal is a singular system.
constexpr double kSingularShare = 1e-12;
}  // namespace

bool solve_toeplitz(std::span<const double> row, std::span<const double> b,
                    std::vector<double>& x) {
    const size_t n = row.size();
    if (n == 0 || b.size() != n || !(row[0] > 0)) return false;
    // The forward predictor a (a[0] = 1) and its error, grown one order at a time, and the
    // solution y of the leading systems beside it.
    std::vector<double> a{1.0}, y{b[0] / row[0]}, next;
    double error = row[0];
    for (size_t m = 1; m < n; ++m) {
        double reflection = 0;
        for (size_t k = 0; k < m; ++k) reflection += a[k] * row[m - k];
        reflection = -reflection / error;
        next.assign(m + 1, 0.0);
        for (size_t k = 0; k < m; ++k) next[k] += a[k];
        for (size_t k = 0; k < m; ++k) next[m - k] += reflection * a[k];
        a.swap(next);
        error *= 1 - reflection * reflection;
        if (!(error > kSingularShare * row[0])) return false;
        // The leading system of order m + 1: y gains an entry, corrected along the backward
        // predictor (a reversed).
        double left = b[m];
        for (size_t k = 0; k < m; ++k) left -= row[m - k] * y[k];
        const double step = left / error;
        y.push_back(0);
        for (size_t k = 0; k <= m; ++k) y[k] += step * a[m - k];
    }
    for (const double v : y)
        if (!std::isfinite(v)) return false;
    x = std::move(y);
    return true;
}

}  // namespace decode
