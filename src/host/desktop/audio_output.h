// SDL's default audio output for the sound card: unsigned 8-bit mono at the program's rate (SDL
// converts for the device), fed from a queue, with an estimate of what the device has played and
// a short bell tone mixed in. Between blocks the output holds the last level it played.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>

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
    unsigned rate_hz() const { return rate_hz_; }
    SDL_AudioDeviceID device() const { return device_; }

    // The device is gone (unplugged, or its server quit): from now on nothing more is played.
    void mark_lost();
    bool lost();

    // Queues samples behind those queued before; returns the position of the first of them
    // in the stream of all samples ever queued.
    std::uint64_t queue(std::span<const std::uint8_t> samples);
    // Drops what is queued and not yet taken by the device.
    void drop_queued();
    // How many samples of the stream the device has played by now.
    std::uint64_t played();
    // When the sample at stream `position` is heard, in seconds of SDL's performance counter,
    // once the device has taken it (nullopt before, or when that is no longer known).
    std::optional<double> heard_at_s(std::uint64_t position);
    // Samples queued and not yet played.
    std::uint64_t unplayed() { return queued_ - std::min(queued_, played()); }

    // A short tone, mixed over whatever plays.
    bool bell();  // false where there is no device to sound it
    // Whether nothing is queued, all of it has been heard and no bell sounds.
    bool idle();
    // Lets go of the device while idle, so that a waiting editor costs nothing (SDL keeps even
    // a paused device's thread running); it is opened again when something is to be heard.
    void release_if_idle();
    bool holds_device() const { return device_ != 0; }

  private:
    static void SDLCALL fill_callback(void* self, Uint8* stream, int length);
    void fill(Uint8* stream, int length);
    bool open_device(std::string& error);
    // Opens the device again after a release; false (and lost) when that fails.
    bool take_back();

    SDL_AudioDeviceID device_ = 0;
    unsigned rate_hz_ = 0;
    double latency_s_ = 0;  // one device buffer: what the device took and has yet to play
    bool released_ = false;

    std::mutex mutex_;  // guards everything below, shared with the audio thread
    std::deque<std::uint8_t> queue_;
    std::uint8_t level_ = 0x80;    // the last level played, held while nothing is queued
    std::uint64_t consumed_ = 0;   // samples of the stream the device has taken
    std::uint64_t anchor_ = 0;     // where the device last started taking samples again
    Uint64 anchor_ticks_ = 0;      // and when (performance counter)
    bool starved_ = true;          // the queue ran empty during the last callback
    std::uint32_t bell_left_ = 0;  // samples of bell tone still to sound
    std::uint32_t bell_phase_ = 0;

    std::uint64_t queued_ = 0;  // main thread: samples ever queued
    std::uint64_t frozen_played_ = 0;
    std::atomic<bool> lost_{false};
};

}  // namespace host::desktop
