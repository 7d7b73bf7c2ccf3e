// The levels a sound device plays, sample by sample, from the card's queued samples: while
// nothing is queued the stream holds the last level it played, so a sound server is never left to
// fill a gap; after the speaker goes off it ramps to silence. A short bell tone is mixed over
// whatever plays. Plain logic with no device and no lock: the device wrapper that owns it
// (sdl/audio_output.h) calls it from both its threads under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "pc/sound_card.h"

namespace host::playback {

class LevelStream {
  public:
    explicit LevelStream(unsigned rate_hz = 0) { reset(rate_hz); }

    // Forgets everything: nothing queued, silence, at `rate_hz`.
    void reset(unsigned rate_hz);
    unsigned rate_hz() const { return rate_hz_; }

    // Queues the held level for `seconds` in front of anything queued later: what a device plays
    // while it starts. A drop keeps it.
    void prime(double seconds);
    // Queues samples; returns the position of the first in the stream of all samples queued.
    std::uint64_t queue(std::span<const std::uint8_t> samples);
    std::uint64_t queued() const { return queued_; }
    // Drops what is queued and not yet taken, but for the priming.
    void drop_queued();
    std::uint64_t taken() const { return taken_; }
    // After what is queued by now, the level ramps to silence and rests there.
    void ramp_to_silence();
    bool ramp_pending_at_or_before_taken() const { return ramp_at_ && *ramp_at_ <= taken_; }

    // Asks for a wake once the stream is taken up to `position`.
    void wake_when_taken(std::uint64_t position, bool more_follows);
    void cancel_wake() {
        wake_at_.reset();
        more_follows_ = false;
    }

    // The levels of the next samples into `levels`, as many as fit, but stopping just after the
    // sample at which a wake falls due; returns how many were written and sets `woke` (and
    // `more_follows`, whether the next block should be awaited a moment) when one fell due.
    std::size_t fill(std::span<std::uint8_t> levels, bool& woke, bool& more_follows);
    // The factor the device's samples are scaled by (playback/output_level.h); 1 plays the
    // card's levels at full scale. Kept by reset().
    void set_gain(double gain) { gain_ = gain; }
    double gain() const { return gain_; }
    // Converts levels to the device's signed 16-bit samples, mixing the bell over them and
    // scaling by the gain, and counts the silence given to the device.
    void to_device(std::span<const std::uint8_t> levels, std::int16_t* out);

    // Sounds a short tone from now on; over a held level (nothing queued, after an aborted
    // transfer) once the level has ramped to silence, so that the tone is whole.
    void bell();
    // Nothing queued and no bell sounding (the level may be held, or ramp to silence).
    bool idle() const { return queue_.empty() && bell_left_ == 0; }
    // Anything still to be heard: a level held or queued other than silence, a ramp, the bell.
    bool audible() const;
    // The stream holds a level other than silence.
    bool holds_sound() const { return level_ != pc::kSilenceLevel; }
    // It has rested at silence for `seconds`: all of it has been heard.
    bool rested_for(double seconds) const;

  private:
    // The next sample: a queued one, a step of the ramp, or the level held.
    std::uint8_t next_level();

    unsigned rate_hz_ = 0;
    double gain_ = 1;
    std::deque<std::uint8_t> queue_;
    std::uint64_t queued_ = 0;                // samples ever queued
    std::uint64_t taken_ = 0;                 // samples of the stream played
    std::uint64_t prime_end_ = 0;             // where the last priming ends in the stream
    std::uint8_t level_ = pc::kSilenceLevel;  // the last level played, held while nothing is queued
    std::optional<std::uint64_t> ramp_at_;    // where in the stream the ramp to silence starts
    std::uint8_t ramp_from_ = pc::kSilenceLevel;
    std::uint32_t ramp_step_ = 0;  // samples of the ramp done
    std::optional<std::uint64_t> wake_at_;
    bool more_follows_ = false;
    std::uint32_t bell_left_ = 0;  // samples of bell tone still to sound
    std::uint32_t bell_phase_ = 0;
    bool bell_waits_for_silence_ = false;  // rung over a held level: sounds once it has ramped
    std::uint64_t rest_samples_ = 0;       // silence given to the device since anything else
};

}  // namespace host::playback
