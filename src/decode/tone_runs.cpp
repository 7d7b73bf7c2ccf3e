#include "decode/tone_runs.h"

#include <algorithm>
#include <cmath>

namespace decode {

double EnergyTrack::mean_square(double from, double to) const {
    const auto frames = static_cast<int64_t>(prefix_.size()) - 1;
    const int64_t first = std::clamp<int64_t>(std::ceil(from / frame_samples_), 0, frames);
    const int64_t last = std::clamp<int64_t>(std::floor(to / frame_samples_), 0, frames);
    if (last <= first) return 0;
    return (prefix_[last] - prefix_[first]) / (static_cast<double>(last - first) * frame_samples_);
}

}  // namespace decode
