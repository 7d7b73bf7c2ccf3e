#include "decode/tone_tracker.h"

#include <algorithm>
#include <cmath>

#include "decode/signal_format.h"

namespace decode {

namespace {
constexpr double kEnergyFrameS = 0.001;
// A crossing counts once the signal has gone this far past zero, relative to its recent peak,
// so noise riding on a tone does not add crossings.
constexpr double kHysteresisFraction = 0.25;
constexpr double kHysteresisFloor = 1e-6;  // keeps digital silence and dither quiet
constexpr double kEnvelopeDecayS = 0.003;
// Half cycles are 8 (low) or 4 (high) nominal samples long; split half way, and anything
// longer than a low cycle is not tone.
constexpr double kSplitNominalSamples = 6.0;
constexpr double kGapNominalSamples = 12.0;
// A level change by this factor between neighbouring half cycles does not happen within a
// burst; it marks where a tone starts out of noise or stops.
constexpr float kLevelJump = 3.0f;
constexpr float kSampleLimit = 64.0f;  // clamps wild float samples; real ones are within +-1
}  // namespace

ToneTracker::ToneTracker(double rate_hz)
    : filter_(rate_hz),
      energy_(std::max(1, static_cast<int>(std::lround(rate_hz * kEnergyFrameS)))),
      correlation_(rate_hz),
      delay_samples_(filter_.phase_delay_samples(kLowToneHz)),
      split_samples_(kSplitNominalSamples * rate_hz / kNominalRateHz),
      gap_samples_(kGapNominalSamples * rate_hz / kNominalRateHz),
      envelope_decay_(std::exp(-1.0 / (kEnvelopeDecayS * rate_hz))) {}

void ToneTracker::feed(std::span<const float> samples) {
    for (float sample : samples) {
        if (!std::isfinite(sample)) sample = 0;
        if (sample_index_ == 0) filter_.settle_at(std::clamp(sample, -kSampleLimit, kSampleLimit));
        const double y = filter_.process(std::clamp(sample, -kSampleLimit, kSampleLimit));
        energy_.add(y * y);
        correlation_.add(std::clamp(sample, -kSampleLimit, kSampleLimit));

        const auto now = static_cast<double>(sample_index_);
        if ((y >= 0) != (previous_ >= 0)) {
            const double at = now - 1 + previous_ / (previous_ - y);
            (y >= 0 ? last_rise_ : last_fall_) = std::max(at, 0.0);
        }
        const double magnitude = std::abs(y);
        envelope_ = std::max(magnitude, envelope_ * envelope_decay_);
        const double threshold = std::max(kHysteresisFraction * envelope_, kHysteresisFloor);
        if (polarity_ <= 0 && y > threshold) {
            commit_crossing(last_rise_);
            polarity_ = 1;
            half_peak_ = static_cast<float>(magnitude);
        } else if (polarity_ >= 0 && y < -threshold) {
            commit_crossing(last_fall_);
            polarity_ = -1;
            half_peak_ = static_cast<float>(magnitude);
        } else {
            half_peak_ = std::max(half_peak_, static_cast<float>(magnitude));
        }
        if (!open_run_closed_ && polarity_ != 0 && now - last_crossing_ >= gap_samples_)
            close_open_run();
        previous_ = y;
        ++sample_index_;
    }
}

// Once no crossing has come for a gap's length, the half cycle under way is taken as a gap: the
// run before it is closed now rather than at the next crossing, which in digital silence may
// never come. The reader then decides a block that ends into silence at once.
void ToneTracker::close_open_run() {
    open_run_closed_ = true;
    if (runs_.empty() || runs_.back().tone == Tone::kGap) return;
    count_tone(runs_.back());
    runs_.push_back({Tone::kGap, last_crossing_, last_crossing_, 0, 0, 0});
}

void ToneTracker::count_tone(const ToneRun& run) {
    if (run.tone == Tone::kGap || run.half_cycles <= kSettledHalfCycle) return;
    tone_samples_ += run.length();
    ToneHeard& heard = heard_[run.tone == Tone::kLow ? 0 : 1];
    heard.samples += run.length();
    if (run.half_cycles >= kLongRunHalfCycles) heard.long_run_samples += run.length();
    heard.half_cycles += run.half_cycles - kSettledHalfCycle;
    heard.half_cycle_samples += run.end - run.settled;
}

void ToneTracker::forget(size_t count, double sample) {
    if (count > 0) gap_before_runs_ = runs_[count - 1].tone == Tone::kGap;
    runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(count));
    energy_.forget_before(sample);
    correlation_.forget_before(sample);
}

void ToneTracker::commit_crossing(double at) {
    open_run_closed_ = false;
    if (polarity_ != 0) add_half_cycle(last_crossing_, at, half_peak_);
    last_crossing_ = at;
}

void ToneTracker::add_half_cycle(double start, double end, float peak) {
    const double length = end - start;
    const Tone tone = length >= gap_samples_     ? Tone::kGap
                      : length >= split_samples_ ? Tone::kLow
                                                 : Tone::kHigh;
    const bool jump = peak > kLevelJump * previous_peak_ || kLevelJump * peak < previous_peak_;
    previous_peak_ = peak;

    if (tone != Tone::kGap && jump) {
        // Close the run before the jump with an empty gap so the two sides never join.
        if (runs_.empty() || runs_.back().tone != Tone::kGap) {
            if (!runs_.empty()) count_tone(runs_.back());
            runs_.push_back({Tone::kGap, start, start, 0, 0, 0});
        }
    }
    if (!runs_.empty() && runs_.back().tone == tone) {
        ToneRun& run = runs_.back();
        if (run.half_cycles == kSettledHalfCycle) run.settled = start;
        run.end = end;
        run.peak = std::max(run.peak, peak);
        ++run.half_cycles;
        return;
    }
    if (!runs_.empty()) count_tone(runs_.back());
    runs_.push_back({tone, start, end, peak, 1, 0});
}

}  // namespace decode
