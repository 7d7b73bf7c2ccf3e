// An SDL audio output for the sound card, the default one or one chosen by name
// (sdl/output_device.h): the level stream (playback/level_stream.h) as signed 16-bit mono at the
// program's rate and the chosen level (SDL converts for the device), played by SDL's audio
// thread. It lets go of the device while idle, takes it back when something is to be heard, and
// notices when the device or its server goes away; open() tries it again.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/playback/level_stream.h"
#include "host/playback/output.h"
#include "host/playback/output_level.h"

namespace host::sdl {

class AudioOutput final : public playback::Output {
  public:
    explicit AudioOutput(playback::OutputChoice choice = {}) : choice_(std::move(choice)) {}
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    ~AudioOutput() override { close(); }

    // Opens the chosen output at `rate_hz`; false with `error` when there is none.
    bool open(unsigned rate_hz, std::string& error);
    bool open(unsigned rate_hz) override;
    // Why the last open failed.
    const std::string& open_error() const { return open_error_; }
    // Whether any open has succeeded.
    bool ever_opened() const { return ever_opened_; }
    // The SDL audio driver of the last open that failed ("" when none was picked).
    const std::string& failed_driver() const { return failed_driver_; }
    // How many times the device has asked for samples: it moves while the device plays, also
    // when nothing is queued, and stands still while a sound server is stalled.
    std::uint64_t fills() const { return fills_.load(std::memory_order_relaxed); }
    void close();
    // For the program's end: once what was played has been heard, the device is left open to
    // the end of the process rather than closed, because closing waits on the sound server
    // (through PulseAudio up to half a second) for nothing. True when it was left so; SDL's
    // audio must then not be shut down (SDL_Quit would wait on the device's thread for good).
    bool leave_for_exit();
    // For the program's end with a device that stopped taking samples (a stalled server holds
    // SDL's audio thread, and closing would wait for it): the device is left to the end of the
    // process at once. True when there was one to leave; SDL's audio must not be shut down.
    bool abandon();
    unsigned rate_hz() const override { return rate_hz_; }
    SDL_AudioDeviceID device() const { return device_; }
    // The SDL event type the output pushes to wake the main thread (see wake_when_taken).
    static Uint32 wake_event_type();

    // The device is gone (unplugged, or its server quit): from now on nothing more is played.
    void mark_lost();
    bool lost() override;

    std::uint64_t queue(std::span<const std::uint8_t> samples, int block) override;
    void drop_queued() override;
    // Each sample taken is heard within one device buffer.
    std::uint64_t taken() override;
    // Pushes one wake event once the device has taken the stream up to `position`. With
    // `more_follows` the device then waits a moment for more samples before it fills the rest
    // of its buffer with the held level, so that a program that answers at once (the next
    // block after the end of one) is heard without a gap.
    void wake_when_taken(std::uint64_t position, bool more_follows) override;
    void ramp_to_silence() override;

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
    // For a program without a window of its own: waits up to `timeout_ms` for SDL's events and
    // marks the output lost when they say its device went away.
    void wait_for_events(int timeout_ms);
    // Waits up to `within` for all that was played to be heard and the device let go.
    void finish_playing(std::chrono::milliseconds within);

  private:
    static void SDLCALL fill_callback(void* self, Uint8* stream, int length);
    void fill(Uint8* stream, int length);
    bool open_device(std::string& error);
    // Opens the device again after a release; false (and lost) when that fails.
    bool take_back();
    // Whether the output has rested at silence long enough for all of it to have been heard.
    bool rested();
    // Whether anything but silence is still to be heard: what is queued, a held level, a bell.
    bool audible();
    // Ramps a held level to silence and waits until that has been heard.
    void come_to_rest();

    playback::OutputChoice choice_;
    SDL_AudioDeviceID device_ = 0;
    unsigned rate_hz_ = 0;
    std::string open_error_;
    std::string failed_driver_;
    bool ever_opened_ = false;
    std::atomic<std::uint64_t> fills_{0};
    std::vector<std::uint8_t> levels_;  // audio thread: the card's levels for one buffer
    bool released_ = false;

    std::mutex mutex_;  // guards the stream, shared with the audio thread
    playback::LevelStream stream_;
    std::condition_variable queued_more_;  // samples were queued, or the queue dropped
    std::uint64_t frozen_taken_ = 0;       // main thread: what was taken when the device was lost
    std::atomic<bool> lost_{false};
};

}  // namespace host::sdl
