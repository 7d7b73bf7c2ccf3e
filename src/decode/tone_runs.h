// What the front end hands the block reader: the recording cut into tone bursts, and its
// energy over time.
#pragma once

#include <cstdint>
#include <vector>

namespace decode {

// kGap: no tone (silence, noise, a half cycle far too long, or a jump in level).
enum class Tone : uint8_t { kLow, kHigh, kGap };

// A run of half cycles of one tone. Times are in samples of the recording, measured at the
// zero crossings of the band-passed signal.
struct ToneRun {
    Tone tone = Tone::kGap;
    double start = 0;
    double end = 0;
    float peak = 0;  // largest magnitude within the run
    int half_cycles = 0;
    // Start of the run's half cycle number kSettledHalfCycle, where the band filter has settled
    // after the change of tone; 0 if the run is shorter.
    double settled = 0;
    double length() const { return end - start; }
};

inline constexpr int kSettledHalfCycle = 3;

// Running sums of the band-passed signal's energy in short frames, for mean levels over spans.
class EnergyTrack {
  public:
    explicit EnergyTrack(int frame_samples) : frame_samples_(frame_samples) {}

    void add(double square) {
        sum_ += square;
        if (++fill_ == frame_samples_) {
            prefix_.push_back(prefix_.back() + sum_);
            sum_ = 0;
            fill_ = 0;
        }
    }

    // Mean square over the whole frames that lie within [from, to) samples; 0 if none do.
    double mean_square(double from, double to) const;

    int frame_samples() const { return frame_samples_; }
    // The sample up to which whole frames are in.
    double end() const {
        return static_cast<double>((first_frame_ + static_cast<int64_t>(prefix_.size()) - 1) *
                                   frame_samples_);
    }

    // Lets go of the frames before the given sample; mean_square no longer sees them.
    void forget_before(double sample);

  private:
    int frame_samples_;
    int64_t first_frame_ = 0;  // the frame at which prefix_ starts
    std::vector<double> prefix_{0.0};
    double sum_ = 0;
    int fill_ = 0;
};

}  // namespace decode
