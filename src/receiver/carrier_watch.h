// Whether the tones are heard on a live input, from the tracker's steady tone: a line in the
// report when they start and when they have been gone for a while (the quiet between blocks is
// not an end).
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace receiver {

class CarrierWatch {
  public:
    explicit CarrierWatch(double rate_hz) : rate_hz_(rate_hz) {}

    // After each read: the frames read, their level and the receiver's tone samples so far.
    // Returns the report's line (JSON Lines with `json`), or "".
    std::string add(std::span<const float> interleaved, size_t frames, double tone_samples,
                    bool json);
    // The end line for a carrier still heard when listening ends, or "".
    std::string finish(bool json);

  private:
    static constexpr double kCarrierGoneS = 0.6;  // longer than a leader and its silence
    double rate_hz_;
    double frames_ = 0;
    double last_tone_samples_ = 0;
    double last_heard_ = 0;
    bool on_ = false;
};

}  // namespace receiver
