// SDL's default audio output for the sound card: its unsigned 8-bit levels as signed 16-bit
// mono at the program's rate (SDL converts for the device), fed from a queue ahead of what is
// heard, with a short bell tone mixed in. While nothing is queued the output holds the last
// level it played, so a sound server is never left to fill a gap; after the speaker goes off it
// ramps to silence.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/sound_card.h"

namespace host::desktop {

class AudioOutput {
  public:
    AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    ~AudioOutput() { close(); }

    // Opens the default output at `rate_hz`; false with `error` when there is none.
    bool open(unsigned rate_hz, std::string& error);
    void close();
    // For the program's end: once what was played has been heard, the device is left open to
    // the end of the process rather than closed, because closing waits on the sound server
    // (through PulseAudio up to half a second) for nothing. True when it was left so; SDL's
    // audio must then not be shut down (SDL_Quit would wait on the device's thread for good).
    bool leave_for_exit();
    unsigned rate_hz() const { return rate_hz_; }
    SDL_AudioDeviceID device() const { return device_; }
    // The SDL event type the output pushes to wake the main thread (see wake_when_taken).
    static Uint32 wake_event_type();

    // The device is gone (unplugged, or its server quit): from now on nothing more is played.
    void mark_lost();
    bool lost();

    // Queues samples behind those queued before; returns the position of the first of them
    // in the stream of all samples ever queued.
    std::uint64_t queue(std::span<const std::uint8_t> samples);
    // Drops what is queued and not yet taken by the device.
    void drop_queued();
    // How many samples of the stream the device has taken by now. Each is heard within one
    // device buffer of being taken.
    std::uint64_t taken();
    // Pushes one wake event once the device has taken the stream up to `position`. With
    // `more_follows` the device then waits a moment for more samples before it fills the rest
    // of its buffer with the held level, so that a program that answers at once (the next
    // block after the end of one) is heard without a gap.
    void wake_when_taken(std::uint64_t position, bool more_follows);
    // After what is queued by now, the output ramps from its level to silence and rests there.
    void ramp_to_silence();

    // A short tone, mixed over whatever plays.
    bool bell();  // false where there is no device to sound it
    // Whether nothing is queued and no bell sounds (the level may be held, or ramp to silence).
    bool idle();
    // Lets go of the device while idle, so that a waiting editor costs nothing (SDL keeps even
    // a paused device's thread running); it is opened again when something is to be heard. A
    // held level first ramps to silence, and the device goes only once that has been heard, so
    // letting go makes no step. Called again until it has let go.
    void release_if_idle();
    bool holds_device() const { return device_ != 0; }

  private:
    static void SDLCALL fill_callback(void* self, Uint8* stream, int length);
    void fill(Uint8* stream, int length);
    // The next sample the device gets: a queued one, a step of the ramp, or the level held.
    std::uint8_t next_sample();
    bool open_device(std::string& error);
    // Opens the device again after a release; false (and lost) when that fails.
    bool take_back();
    // Whether the output has rested at silence long enough for all of it to have been heard.
    bool rested();
    // Whether anything but silence is still to be heard: what is queued, a held level, a bell.
    bool audible();
    // Ramps a held level to silence and waits until that has been heard.
    void come_to_rest();

    SDL_AudioDeviceID device_ = 0;
    unsigned rate_hz_ = 0;
    std::vector<std::uint8_t> levels_;  // audio thread: the card's levels for one buffer
    bool released_ = false;

    std::mutex mutex_;  // guards everything below, shared with the audio thread
    std::deque<std::uint8_t> queue_;
    std::uint64_t queued_ = 0;                // samples ever queued
    std::uint64_t taken_ = 0;                 // samples of the stream the device has taken
    std::uint64_t prime_end_ = 0;             // where the last priming ends in the stream
    std::uint8_t level_ = pc::kSilenceLevel;  // the last level played, held while nothing is queued
    std::optional<std::uint64_t> ramp_at_;    // where in the stream the ramp to silence starts
    std::uint8_t ramp_from_ = pc::kSilenceLevel;
    std::uint32_t ramp_step_ = 0;  // samples of the ramp done
    std::optional<std::uint64_t> wake_at_;
    bool more_follows_ = false;
    std::condition_variable queued_more_;  // samples were queued, or the queue dropped
    std::uint32_t bell_left_ = 0;          // samples of bell tone still to sound
    std::uint32_t bell_phase_ = 0;
    bool bell_waits_for_silence_ = false;  // rung over a held level: sounds once it has ramped
    std::uint64_t rest_samples_ = 0;  // silence given to the device since anything else
    std::uint64_t frozen_taken_ = 0;  // main thread: what was taken when the device was lost
    std::atomic<bool> lost_{false};
};

}  // namespace host::desktop
