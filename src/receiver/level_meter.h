// The one-line level meter of a live input, on a terminal's standard error.
#pragma once

#include <cstddef>
#include <span>

namespace receiver {

// How often the meter is redrawn, in seconds.
inline constexpr double kMeterEveryS = 0.1;

class LevelMeter {
  public:
    explicit LevelMeter(double rate_hz);

    // After each read: the samples read (interleaved), their frames and the receiver's tone
    // samples so far.
    void add(std::span<const float> interleaved, size_t frames, double tone_samples);
    // Clears the meter's line before a report line goes to the same terminal.
    void clear();

  private:
    bool shown_;
    double every_;
    bool visible_ = false;
    double sum_squares_ = 0;
    size_t samples_ = 0;
    size_t frames_ = 0;
    double last_tone_samples_ = 0;
};

}  // namespace receiver
