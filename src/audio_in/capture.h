// An audio input read live through SDL2's capture: the system's default input or one named,
// as 32-bit float frames at the device's own rate and channels.
#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "io/result.h"

namespace audio_in {

// An audio input --device accepts by its name or its description.
struct InputDevice {
    std::string name;
    std::string description;  // "" when the audio system gives names only
    bool monitor = false;     // the monitor of an output: what that output plays
};

// The audio inputs: SDL's capture devices, or on a PulseAudio or PipeWire server its sources,
// the monitors of its outputs among them. A failure when there is no audio system to ask; empty
// when it has no input.
io::Result<std::vector<InputDevice>> capture_devices();

// Whether an input still gives sound: gone once the audio system has lost it (its sound server
// ended, the device was unplugged), stalled while it stays open but nothing comes from it (a
// stopped server).
enum class InputState { kFlowing, kStalled, kGone };

class Capture {
  public:
    // Opens the named input ("" for the default) and starts capturing; a failure says why.
    static io::Result<std::unique_ptr<Capture>> open(const std::string& device);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    double rate_hz() const { return rate_hz_; }
    int channels() const { return channels_; }
    // Whole frames captured since the last call, up to what fits; waits up to `wait_ms` for
    // the first ones. 0 when none came.
    size_t read(std::span<float> interleaved, int wait_ms);
    // The input's state: stalled when nothing came for `stall`.
    InputState state(std::chrono::milliseconds stall) const;
    // Closes the audio system, so that an input opened next connects afresh (to a sound server
    // that has started again). Only with no Capture open.
    static void restart_audio();

  private:
    Capture() = default;
    static std::unique_ptr<Capture> open_device(const std::string& device, std::string& error);
    unsigned device_ = 0;
    std::chrono::steady_clock::time_point last_frames_at_;
    double rate_hz_ = 0;
    int channels_ = 1;
};

}  // namespace audio_in
