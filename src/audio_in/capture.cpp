#include "audio_in/capture.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "io/quiet_stderr.h"
#include "io/words.h"
#ifdef QUELM_HAVE_PULSE
#include "audio_in/pulse_sources.h"
#endif

namespace audio_in {

namespace {

constexpr int kWantedRateHz = 48000;
constexpr Uint16 kBufferFrames = 1024;
constexpr int kPollMs = 5;

// SDL's audio is started once per process and stays up; the capture device closes itself. The
// audio libraries' own lines (ALSA's when it finds no card) stay off the terminal.
bool start_audio(std::string& error) {
    const io::QuietStderr quiet;
    if (SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    error = std::string("no audio system to capture from: ") + SDL_GetError();
    return false;
}

bool on_sound_server() {
    const char* driver = SDL_GetCurrentAudioDriver();
    const std::string name = driver ? driver : "";
    return name == "pulseaudio" || name == "pipewire";
}

// The sound server's sources when SDL reaches one, which it lists more fully than SDL does.
std::optional<std::vector<InputDevice>> server_sources() {
#ifdef QUELM_HAVE_PULSE
    if (!on_sound_server()) return std::nullopt;
    const auto sources = pulse_sources();
    if (!sources) return std::nullopt;
    std::vector<InputDevice> devices;
    for (const PulseSource& source : *sources)
        devices.push_back({source.name, source.description, source.monitor});
    return devices;
#else
    return std::nullopt;
#endif
}

bool is_listed(const std::string& device) {
    for (int i = 0; i < SDL_GetNumAudioDevices(1); ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name && device == name) return true;
    }
    return false;
}

}  // namespace

io::Result<std::vector<InputDevice>> capture_devices() {
    std::vector<InputDevice> devices;
    std::string error;
    if (!start_audio(error)) return io::Result<std::vector<InputDevice>>::failure(error);
    if (auto sources = server_sources()) return *sources;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) devices.push_back({name, "", false});
    return devices;
}

io::Result<std::unique_ptr<Capture>> Capture::open(const std::string& device) {
    std::string error;
    std::unique_ptr<Capture> capture = open_device(device, error);
    if (!capture) return io::Result<std::unique_ptr<Capture>>::failure(error);
    return capture;
}

std::unique_ptr<Capture> Capture::open_device(const std::string& device, std::string& error) {
    if (!start_audio(error)) return nullptr;
    // SDL lists a sound server's inputs by their descriptions and leaves out the monitors of
    // its outputs. Any other name is taken as the server's own name for a source (as
    // --list-devices or `pactl list sources` gives it), or a source's description, which
    // PulseAudio's client library opens as the default; the library reads that when it
    // connects, so the audio system is started again, through that library.
    std::string sdl_device = device;
    if (!device.empty() && !is_listed(device) && on_sound_server()) {
        std::string source = device;
        if (const auto sources = server_sources()) {
            for (const InputDevice& known : *sources)
                if (known.description == device) source = known.name;
        }
        SDL_setenv("PULSE_SOURCE", source.c_str(), 1);
        SDL_setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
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
    const io::QuietStderr quiet;
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(sdl_device.empty() ? nullptr : sdl_device.c_str(), 1, &wanted, &got,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (id == 0) {
        error = (device.empty() ? std::string("the default audio input")
                                : "audio input " + io::quoted_text(device)) +
                " cannot be opened: " + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<Capture> capture(new Capture);
    capture->device_ = id;
    capture->rate_hz_ = got.freq;
    capture->channels_ = std::max<int>(1, got.channels);
    capture->last_frames_at_ = std::chrono::steady_clock::now();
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
            if (got > 0) last_frames_at_ = std::chrono::steady_clock::now();
            return got / frame_bytes;
        }
        if (waited >= wait_ms) return 0;
        SDL_Delay(kPollMs);
    }
}

InputState Capture::state(std::chrono::milliseconds stall) const {
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) return InputState::kGone;
    return std::chrono::steady_clock::now() - last_frames_at_ >= stall ? InputState::kStalled
                                                                       : InputState::kFlowing;
}

void Capture::restart_audio() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace audio_in
