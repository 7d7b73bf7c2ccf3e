/*
 * Measures level in two steps, so that a caller can add up the squares of several reads before
 * turning them into dBFS.
 */
#include "receiver/level.h"

#include <cmath>

namespace receiver {

namespace {
constexpr double kSilenceDbfs = -120;
}  // namespace

double sum_of_squares(std::span<const float> samples) {
    double squares = 0;
    for (const float s : samples) squares += std::isfinite(s) ? static_cast<double>(s) * s : 0;
    return squares;
}

double level_dbfs(double squares, size_t samples) {
    if (!(squares > 0) || samples == 0) return kSilenceDbfs;
    // Ten times the log of the mean square is the RMS level: samples of 0.1 give 0.01, so -20.
    return std::max(kSilenceDbfs, 10 * std::log10(squares / static_cast<double>(samples)));
}

}  // namespace receiver
