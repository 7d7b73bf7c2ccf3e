// An audio input read live through SDL2's capture: the system's default input or one named,
// as 32-bit float frames at the device's own rate and channels.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace audio_in {

// An audio input --device accepts by its name or its description.
struct InputDevice {
    std::string name;
    std::string description;  // "" when the audio system gives names only
    bool monitor = false;     // the monitor of an output: what that output plays
};

// The audio inputs: SDL's capture devices, or on a PulseAudio or PipeWire server its sources,
// the monitors of its outputs among them. Empty with `error` set when there is no audio system
// to ask; empty without an error when it has no input.
std::vector<InputDevice> capture_devices(std::string& error);

class Capture {
  public:
    // Opens the named input ("" for the default) and starts capturing. Null on failure, with
    // the reason in `error`.
    static std::unique_ptr<Capture> open(const std::string& device, std::string& error);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    double rate_hz() const { return rate_hz_; }
    int channels() const { return channels_; }
    // Whole frames captured since the last call, up to what fits; waits up to `wait_ms` for
    // the first ones. 0 when none came.
    size_t read(std::span<float> interleaved, int wait_ms);

  private:
    Capture() = default;
    unsigned device_ = 0;
    double rate_hz_ = 0;
    int channels_ = 1;
};

}  // namespace audio_in
