/*
 * Turns queued 8-bit levels into a device's signed 16-bit samples. Levels enter through prime()
 * and queue(), leave through fill(), and then pass through to_device(), which mixes in the bell
 * and applies the gain. The running counts queued_ and taken_ tie this together: the ramp, the
 * wake and the end of the priming are all positions on that one scale. to_device() judges silence
 * by the state fill() left behind, so it belongs right after the fill() whose levels it converts.
 */
#include "host/playback/level_stream.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace host::playback {
namespace {

constexpr double kRampSeconds = 0.005;  // from the held level to silence when the speaker goes off
constexpr double kBellDurationSeconds = 0.12;
constexpr double kBellPitchHz = 880;
constexpr int kBellAmplitude = 48;

}  // namespace

void LevelStream::reset(unsigned rate_hz) {
    rate_hz_ = rate_hz;
    queue_.clear();
    queued_ = taken_ = prime_end_ = 0;
    level_ = pc::kSilenceLevel;
    ramp_at_.reset();
    ramp_step_ = 0;
    cancel_wake();
    bell_left_ = 0;
    bell_waits_for_silence_ = false;
    rest_samples_ = 0;
}

void LevelStream::prime(double seconds) {
    const auto prime = static_cast<std::size_t>(seconds * rate_hz_);
    queue_.insert(queue_.end(), prime, level_);
    queued_ += prime;
    prime_end_ = queued_;
    rest_samples_ = 0;
}

std::uint64_t LevelStream::queue(std::span<const std::uint8_t> samples) {
    const std::uint64_t first = queued_;
    queue_.insert(queue_.end(), samples.begin(), samples.end());
    queued_ += samples.size();
    return first;
}

void LevelStream::drop_queued() {
    // The priming stays: it belongs to the device, not to what the card played.
    const std::uint64_t kept =
        std::min<std::uint64_t>(queue_.size(), prime_end_ > taken_ ? prime_end_ - taken_ : 0);
    // queued_ moves back with the queue, so positions stay in step: with 100 samples primed, 500
    // queued in all and 40 taken, 60 stay and queued_ becomes 100.
    queued_ -= queue_.size() - kept;
    queue_.resize(kept);
    // A ramp set for the old end would otherwise wait until new samples had filled the dropped
    // stretch.
    if (ramp_at_) ramp_at_ = std::min(*ramp_at_, queued_);
    cancel_wake();
}

void LevelStream::ramp_to_silence() {
    if (!ramp_at_) ramp_at_ = queued_;
}

void LevelStream::wake_when_taken(std::uint64_t position, bool more_follows) {
    wake_at_ = position;
    more_follows_ = more_follows;
}

std::uint8_t LevelStream::next_level() {
    if (ramp_at_ && taken_ >= *ramp_at_) {
        // The ramp plays before anything queued after it; it takes no place in the stream.
        const auto ramp_length = std::max(1u, static_cast<unsigned>(kRampSeconds * rate_hz_));
        if (ramp_step_ == 0) ramp_from_ = level_;
        ++ramp_step_;
        // Each step is worked out from the starting level, so rounding does not add up and the
        // last step lands exactly on silence. At 8000 Hz the ramp has 40 samples, and step 10 is
        // about a quarter of the way.
        level_ = static_cast<std::uint8_t>(ramp_from_ + (pc::kSilenceLevel - ramp_from_) *
                                                            static_cast<int>(ramp_step_) /
                                                            static_cast<int>(ramp_length));
        if (ramp_step_ >= ramp_length) {
            ramp_at_.reset();
            ramp_step_ = 0;
        }
        return level_;
    }
    if (!queue_.empty()) {
        level_ = queue_.front();
        queue_.pop_front();
        ++taken_;
    }
    return level_;
}

std::size_t LevelStream::fill(std::span<std::uint8_t> levels, bool& woke, bool& more_follows) {
    woke = more_follows = false;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = next_level();
        // Tested after the sample is taken: with 97 taken and a wake at 100, the third sample ends
        // the fill and 3 is returned. A position already passed falls due at the next sample.
        if (!wake_at_ || taken_ < *wake_at_) continue;
        wake_at_.reset();
        woke = true;
        more_follows = std::exchange(more_follows_, false);
        return i + 1;
    }
    return levels.size();
}

void LevelStream::to_device(std::span<const std::uint8_t> levels, std::int16_t* out) {
    const bool silent =
        queue_.empty() && !ramp_at_ && level_ == pc::kSilenceLevel && bell_left_ == 0;
    rest_samples_ = silent ? rest_samples_ + levels.size() : 0;
    // A square wave: at 8000 Hz the period is 9 samples, 4 up and 5 down. The minimum of 2 keeps
    // the modulo valid at a rate of 0.
    const auto period = std::max(2u, static_cast<unsigned>(rate_hz_ / kBellPitchHz));
    for (std::size_t i = 0; i < levels.size(); ++i) {
        int level = levels[i];
        if (bell_left_ > 0 && !bell_waits_for_silence_) {
            level += (bell_phase_ % period) < period / 2 ? kBellAmplitude : -kBellAmplitude;
            --bell_left_;
            ++bell_phase_;
        }
        // The tone starts on the sample after the first silent one.
        if (bell_waits_for_silence_ && level == pc::kSilenceLevel) bell_waits_for_silence_ = false;
        // The bell can push a level out of range, so it is clamped before scaling: 230 + 48 gives
        // 255.
        const int sample = (std::clamp(level, 0, 255) - pc::kSilenceLevel) * 256;
        out[i] = gain_ == 1 ? static_cast<std::int16_t>(sample)
                            : static_cast<std::int16_t>(std::lround(sample * gain_));
    }
}

void LevelStream::bell() {
    bell_left_ = static_cast<std::uint32_t>(kBellDurationSeconds * rate_hz_);
    bell_phase_ = 0;
    // With nothing queued the stream may hold the card's last level (after an aborted
    // transfer): the tone waits for it to ramp to silence, so that it is whole, never clipped.
    bell_waits_for_silence_ = queue_.empty();
    // Without a ramp a held level would never reach silence, and the waiting tone would never
    // start.
    if (bell_waits_for_silence_ && level_ != pc::kSilenceLevel && !ramp_at_) ramp_at_ = queued_;
}

bool LevelStream::audible() const {
    const auto silent = [](std::uint8_t level) { return level == pc::kSilenceLevel; };
    return ramp_at_ || bell_left_ > 0 || !silent(level_) ||
           !std::all_of(queue_.begin(), queue_.end(), silent);
}

bool LevelStream::rested_for(double seconds) const {
    return rest_samples_ >= static_cast<std::uint64_t>(seconds * rate_hz_);
}

}  // namespace host::playback
