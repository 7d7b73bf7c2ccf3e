#include "host/sdl/audio_output.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "host/sdl/output_device.h"
#include "io/quiet_stderr.h"

namespace host::sdl {
namespace {

// The device buffer, by measurement (bench/desktop_measure.sh): SDL's PulseAudio driver
// keeps about half a buffer in the server when it refills, so a server under load starves
// below a few hundred frames. 512 frames (46 ms at 11025 Hz) ran clean under load where 256
// did not; what the device has taken is then heard about 40 ms later, so Esc is still heard
// within 50 ms.
constexpr Uint16 kDeviceBufferFrames = 512;
// SDL's ALSA driver keeps two periods of the callback's size in ALSA's buffer (which ALSA's
// PulseAudio plugin passes on to the server as the stream's length) besides the one it mixes:
// at 512 frames the server held 146-182 ms of it against 37-42 ms through SDL's PulseAudio
// driver (bench/esc_silence_measure.sh), and Esc fell silent 100 ms later than elsewhere. Half
// of that size keeps its latency with the others'.
constexpr Uint16 kAlsaDeviceBufferFrames = kDeviceBufferFrames / 2;
// A device that starts (or starts again after a release) plays this much of the held level
// before anything queued, so that whatever the server does while it starts falls on silence.
#ifdef _WIN32
// Measured under Wine over PulseAudio: a new stream starts playing about a second after it
// is opened (what Wine holds meanwhile is overwritten) and underflows once more within the
// next half second; both must fall on the held level, not on the transfer's leader.
constexpr double kPrimeSeconds = 2.0;
#else
constexpr double kPrimeSeconds = 0.1;
#endif
constexpr double kRampSeconds = 0.005;  // the level stream's ramp to silence
// Silence given to the device before it is let go: its buffer and the server's have played.
constexpr double kRestBeforeReleaseSeconds = 0.1;
constexpr int kCloseWaitMs = 5;
// How long the device waits for the samples that follow a wake; the editor answers the end
// of a block within a fraction of that.
constexpr auto kFollowWait = std::chrono::milliseconds(4);

}  // namespace

Uint32 AudioOutput::wake_event_type() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

bool AudioOutput::open(unsigned rate_hz) {
    return open(rate_hz, open_error_);
}

bool AudioOutput::open(unsigned rate_hz, std::string& error) {
    const bool was_lost = lost_ || (device_ == 0 && !released_ && rate_hz_ != 0);
    close();
    // A sound server that went away leaves the driver's connection to it dead: start afresh,
    // with the driver that worked before.
    if (was_lost && SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    rate_hz_ = rate_hz;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        const io::QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            const char* asked = SDL_GetHint(SDL_HINT_AUDIODRIVER);
            failed_driver_ = asked ? asked : "";
            error = (asked ? std::string("SDL's ") + asked + " audio driver: "
                           : std::string("no audio driver of SDL's started: ")) +
                    SDL_GetError();
            lost_ = true;
            return false;
        }
    }
    lost_ = false;
    {
        std::lock_guard lock(mutex_);
        stream_.reset(rate_hz);
        stream_.set_gain(playback::level_gain(choice_.level_db));
        frozen_taken_ = 0;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    if (open_device(error)) {
        // Opened again later (after a loss), the output keeps to the driver that worked, while
        // one that never opened leaves every driver to try, so that a sound server that starts
        // later is found.
        if (driver) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
        failed_driver_.clear();
        ever_opened_ = true;
        return true;
    }
    failed_driver_ = driver ? driver : "";
    if (driver) error = std::string("SDL's ") + driver + " audio driver: " + error;
    lost_ = true;
    return false;
}

bool AudioOutput::open_device(std::string& error) {
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(rate_hz_);
    // Signed samples, converted here: a server that fills a gap or a stream's end with zero
    // bytes (PipeWire's PulseAudio layer does) then fills it with silence, not full scale.
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    const char* driver = SDL_GetCurrentAudioDriver();
    wanted.samples = driver && std::string_view(driver) == "alsa" ? kAlsaDeviceBufferFrames
                                                                  : kDeviceBufferFrames;
    wanted.callback = fill_callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = open_output_device(choice_.device, wanted, obtained, error);
    if (device_ == 0) return false;
    released_ = false;
    {
        std::lock_guard lock(mutex_);
        stream_.prime(kPrimeSeconds);
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

bool AudioOutput::audible() {
    std::lock_guard lock(mutex_);
    return stream_.audible();
}

void AudioOutput::come_to_rest() {
    if (device_ == 0 || lost_ || !audible()) return;
    ramp_to_silence();
    const auto most = static_cast<int>(1000 * (kRampSeconds + kRestBeforeReleaseSeconds)) * 2;
    for (int waited = 0; !rested() && waited < most; waited += kCloseWaitMs)
        SDL_Delay(kCloseWaitMs);
}

bool AudioOutput::leave_for_exit() {
    if (device_ == 0 || lost_) return false;
    come_to_rest();
    // The audio thread stops at the lock before it would call back again, and so never
    // touches this output after it is gone.
    SDL_LockAudioDevice(device_);
    device_ = 0;
    return true;
}

bool AudioOutput::abandon() {
    if (device_ == 0) return false;
    // The callback runs under this lock: once it is held, the thread never touches the output.
    SDL_LockAudioDevice(device_);
    device_ = 0;
    return true;
}

void AudioOutput::close() {
    come_to_rest();                                   // as when the device is let go
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // stops the audio thread
    device_ = 0;
    released_ = false;
}

bool AudioOutput::rested() {
    std::lock_guard lock(mutex_);
    return stream_.rested_for(kRestBeforeReleaseSeconds);
}

void AudioOutput::release_if_idle() {
    if (device_ == 0 || !idle()) return;
    {
        std::lock_guard lock(mutex_);
        if (stream_.holds_sound()) stream_.ramp_to_silence();
    }
    if (!rested()) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    released_ = true;
}

void AudioOutput::wait_for_events(int timeout_ms) {
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, timeout_ms)) return;
    do {
        if (event.type == SDL_AUDIODEVICEREMOVED && !event.adevice.iscapture &&
            event.adevice.which == device_)
            mark_lost();
    } while (SDL_PollEvent(&event));
}

void AudioOutput::finish_playing(std::chrono::milliseconds within) {
    constexpr int kPollMs = 20;
    const auto give_up = std::chrono::steady_clock::now() + within;
    while (holds_device() && !lost() && std::chrono::steady_clock::now() < give_up) {
        release_if_idle();
        if (holds_device()) SDL_Delay(kPollMs);
    }
}

bool AudioOutput::take_back() {
    if (!released_) return device_ != 0 && !lost_;
    std::string ignored;
    if (open_device(ignored)) return true;
    released_ = false;
    mark_lost();  // the output went away while it was released
    return false;
}

void AudioOutput::mark_lost() {
    if (lost_) return;
    std::lock_guard lock(mutex_);
    frozen_taken_ =
        stream_.taken();  // SDL goes on calling for samples, to keep time: none is heard
    lost_ = true;
}

bool AudioOutput::lost() {
    if (lost_) return true;
    if (released_) return false;
    if (device_ == 0) return true;
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) mark_lost();
    return lost_;
}

std::uint64_t AudioOutput::queue(std::span<const std::uint8_t> samples, int) {
    take_back();  // first, so that its priming goes in front of these samples
    std::uint64_t first = 0;
    {
        std::lock_guard lock(mutex_);
        first = stream_.queue(samples);
    }
    queued_more_.notify_all();
    return first;
}

void AudioOutput::drop_queued() {
    {
        std::lock_guard lock(mutex_);
        stream_.drop_queued();
    }
    queued_more_.notify_all();
}

std::uint64_t AudioOutput::taken() {
    if (lost()) return frozen_taken_;
    std::lock_guard lock(mutex_);
    return stream_.taken();
}

void AudioOutput::wake_when_taken(std::uint64_t position, bool more_follows) {
    std::lock_guard lock(mutex_);
    stream_.wake_when_taken(position, more_follows);
}

void AudioOutput::ramp_to_silence() {
    {
        std::lock_guard lock(mutex_);
        stream_.ramp_to_silence();
    }
    queued_more_.notify_all();
}

bool AudioOutput::bell() {
    if (lost() || !take_back()) return false;
    std::lock_guard lock(mutex_);
    stream_.bell();
    return true;
}

bool AudioOutput::idle() {
    if (device_ == 0 || lost_) return true;  // released, lost or never opened
    std::lock_guard lock(mutex_);
    return stream_.idle();
}

void SDLCALL AudioOutput::fill_callback(void* self, Uint8* stream, int length) {
    static_cast<AudioOutput*>(self)->fill(stream, length);
}

void AudioOutput::fill(Uint8* device_stream, int length) {
    // The thread that calls for samples must answer in time on a busy machine: SDL's own request
    // for it does not take with every driver (its PipeWire driver's thread stayed at nice 0).
    static thread_local const bool prioritised =
        SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL) == 0;
    (void)prioritised;
    fills_.fetch_add(1, std::memory_order_relaxed);
    const auto frames = static_cast<std::size_t>(length) / sizeof(Sint16);
    levels_.resize(frames);
    std::unique_lock lock(mutex_);
    for (std::size_t done = 0; done < frames;) {
        bool woke = false, more_follows = false;
        done += stream_.fill(std::span(levels_).subspan(done), woke, more_follows);
        if (!woke) continue;
        lock.unlock();  // the main thread may be pushing events, or queueing
        SDL_Event event{};
        event.type = wake_event_type();
        SDL_PushEvent(&event);
        lock.lock();
        if (more_follows) {
            const std::uint64_t expected = stream_.queued();
            queued_more_.wait_for(lock, kFollowWait, [&] {
                return stream_.queued() != expected || stream_.ramp_pending_at_or_before_taken();
            });
        }
    }
    stream_.to_device(levels_, reinterpret_cast<Sint16*>(device_stream));
}

}  // namespace host::sdl
