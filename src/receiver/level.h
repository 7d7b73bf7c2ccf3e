// The level of what a live input hears, as both of its meters tell it.
#pragma once

#include <cstddef>
#include <span>

namespace receiver {

// The sum of the samples' squares; a sample that is not finite counts as 0.
double sum_of_squares(std::span<const float> samples);
// The RMS level against full scale of samples whose squares sum to `squares`; -120 for silence.
double level_dbfs(double squares, size_t samples);

// The tones are heard when at least this share of the last stretch was tone.
inline constexpr double kTonesHeardShare = 0.3;

}  // namespace receiver
