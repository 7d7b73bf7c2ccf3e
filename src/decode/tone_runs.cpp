/*
 * Answers mean levels by subtracting two prefix sums, and drops old frames from the front of the
 * sums.
 */
#include "decode/tone_runs.h"

#include <algorithm>
#include <cmath>

namespace decode {

double EnergyTrack::mean_square(double from, double to) const {
    // prefix_ has one more entry than frames, entry i being the sum before frame first_frame_ + i.
    // With frames of 11 samples, the span 5 to 40 takes in just frames 1 and 2.
    const int64_t end = first_frame_ + static_cast<int64_t>(prefix_.size()) - 1;
    const int64_t first =
        std::clamp(static_cast<int64_t>(std::ceil(from / frame_samples_)), first_frame_, end);
    const int64_t last =
        std::clamp(static_cast<int64_t>(std::floor(to / frame_samples_)), first_frame_, end);
    if (last <= first) return 0;
    return (prefix_[last - first_frame_] - prefix_[first - first_frame_]) /
           (static_cast<double>(last - first) * frame_samples_);
}

void EnergyTrack::forget_before(double sample) {
    const int64_t frame = static_cast<int64_t>(std::floor(sample / frame_samples_));
    // One entry must stay, as add() builds on prefix_.back().
    const int64_t drop = std::min(frame - first_frame_, static_cast<int64_t>(prefix_.size()) - 1);
    if (drop <= 0) return;
    prefix_.erase(prefix_.begin(), prefix_.begin() + drop);
    first_frame_ += drop;
}

}  // namespace decode
