#include "audio_in/capture.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace audio_in {

namespace {

constexpr int kWantedRateHz = 48000;
constexpr Uint16 kBufferFrames = 1024;
constexpr int kPollMs = 5;

// SDL's audio is started once per process and stays up; the capture device closes itself.
bool start_audio(std::string& error) {
    if (SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    error = std::string("no audio system to capture from: ") + SDL_GetError();
    return false;
}

bool is_listed(const std::string& device) {
    for (int i = 0; i < SDL_GetNumAudioDevices(1); ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name && device == name) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> capture_devices(std::string& error) {
    std::vector<std::string> names;
    if (!start_audio(error)) return names;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
    return names;
}

std::unique_ptr<Capture> Capture::open(const std::string& device, std::string& error) {
    if (!start_audio(error)) return nullptr;
    // SDL lists a sound server's inputs by their descriptions and leaves out the monitors of
    // its outputs. Any other name is taken as the PulseAudio server's own name for a source
    // (as `pactl list sources` gives it), which its client library opens as the default; the
    // library reads that when it connects, so the audio system is started again.
    std::string sdl_device = device;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!device.empty() && !is_listed(device) && driver && std::string(driver) == "pulseaudio") {
        setenv("PULSE_SOURCE", device.c_str(), 1);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (!start_audio(error)) return nullptr;
        sdl_device.clear();
    }
    // The input's own rate and channels, so that --channel can pick any of them.
    SDL_AudioSpec native{};
    native.freq = kWantedRateHz;
    native.channels = 1;
    if (sdl_device.empty()) {
        char* name = nullptr;
        if (SDL_GetDefaultAudioInfo(&name, &native, 1) == 0) SDL_free(name);
    } else {
        for (int i = 0; i < SDL_GetNumAudioDevices(1); ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 1);
            if (name && device == name) SDL_GetAudioDeviceSpec(i, 1, &native);
        }
    }
    SDL_AudioSpec wanted{};
    wanted.freq = native.freq > 0 ? native.freq : kWantedRateHz;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = native.channels > 0 ? native.channels : 1;
    wanted.samples = kBufferFrames;
    wanted.callback = nullptr;  // frames are taken with SDL_DequeueAudio
    SDL_AudioSpec got{};
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(sdl_device.empty() ? nullptr : sdl_device.c_str(), 1, &wanted, &got,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (id == 0) {
        error = (device.empty() ? std::string("the default audio input")
                                : "audio input '" + device + "'") +
                " cannot be opened: " + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<Capture> capture(new Capture);
    capture->device_ = id;
    capture->rate_hz_ = got.freq;
    capture->channels_ = std::max<int>(1, got.channels);
    SDL_PauseAudioDevice(id, 0);
    return capture;
}

Capture::~Capture() {
    SDL_CloseAudioDevice(device_);
}

size_t Capture::read(std::span<float> interleaved, int wait_ms) {
    const size_t frame_bytes = sizeof(float) * static_cast<size_t>(channels_);
    const size_t room = interleaved.size() / static_cast<size_t>(channels_) * frame_bytes;
    for (int waited = 0;; waited += kPollMs) {
        // Whole frames only: the queue holds whole frames, and a partial one stays queued.
        const size_t queued = SDL_GetQueuedAudioSize(device_) / frame_bytes * frame_bytes;
        if (queued > 0) {
            const Uint32 got = SDL_DequeueAudio(device_, interleaved.data(),
                                                static_cast<Uint32>(std::min(queued, room)));
            return got / frame_bytes;
        }
        if (waited >= wait_ms) return 0;
        SDL_Delay(kPollMs);
    }
}

}  // namespace audio_in
