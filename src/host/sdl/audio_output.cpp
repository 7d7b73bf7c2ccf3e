#include "host/sdl/audio_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace host::desktop {
namespace {

// The device buffer, by measurement (bench/desktop_measure.sh): SDL's PulseAudio driver
// keeps about half a buffer in the server when it refills, so a server under load starves
// below a few hundred frames. 512 frames (46 ms at 11025 Hz) ran clean under load where 256
// did not; what the device has taken is then heard about 40 ms later, so Esc is still heard
// within 50 ms.
constexpr Uint16 kDeviceBufferFrames = 512;
// A device that starts (or starts again after a release) plays this much of the held level
// before anything queued, so that whatever the server does while it starts falls on silence.
constexpr double kPrimeSeconds = 0.1;
constexpr double kRampSeconds = 0.005;  // from the held level to silence when the speaker goes off
// Silence given to the device before it is let go: its buffer and the server's have played.
constexpr double kRestBeforeReleaseSeconds = 0.1;
constexpr int kCloseWaitMs = 5;
// How long the device waits for the samples that follow a wake; the editor answers the end
// of a block within a fraction of that.
constexpr auto kFollowWait = std::chrono::milliseconds(4);
constexpr double kBellDurationSeconds = 0.12;
constexpr double kBellPitchHz = 880;
constexpr int kBellAmplitude = 48;

// Keeps what the audio libraries print while SDL probes and opens a device (ALSA's "ALSA lib
// ..." lines when there is no card) off the terminal; the host says what went wrong itself.
class QuietStderr {
  public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

  private:
    int saved_;
};

}  // namespace

Uint32 AudioOutput::wake_event_type() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

bool AudioOutput::open(unsigned rate_hz, std::string& error) {
    close();
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        const QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
    }
    rate_hz_ = rate_hz;
    lost_ = false;
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        queued_ = taken_ = prime_end_ = 0;
        level_ = pc::kSilenceLevel;
        ramp_at_.reset();
        ramp_step_ = 0;
        wake_at_.reset();
        bell_left_ = 0;
        rest_samples_ = 0;
    }
    return open_device(error);
}

bool AudioOutput::open_device(std::string& error) {
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(rate_hz_);
    // Signed samples, converted here: a server that fills a gap or a stream's end with zero
    // bytes (PipeWire's PulseAudio layer does) then fills it with silence, not full scale.
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = kDeviceBufferFrames;
    wanted.callback = fill_callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts our stream to whatever the device wants.
    {
        const QuietStderr quiet;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    }
    if (device_ == 0) {
        error = SDL_GetError();
        return false;
    }
    released_ = false;
    {
        std::lock_guard lock(mutex_);
        const auto prime = static_cast<std::size_t>(kPrimeSeconds * rate_hz_);
        queue_.insert(queue_.end(), prime, level_);
        queued_ += prime;
        prime_end_ = queued_;
        rest_samples_ = 0;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

bool AudioOutput::audible() {
    std::lock_guard lock(mutex_);
    const auto silent = [](std::uint8_t level) { return level == pc::kSilenceLevel; };
    return ramp_at_ || bell_left_ > 0 || !silent(level_) ||
           !std::all_of(queue_.begin(), queue_.end(), silent);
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

void AudioOutput::close() {
    come_to_rest();  // as when the device is let go
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // stops the audio thread
    device_ = 0;
    released_ = false;
}

bool AudioOutput::rested() {
    std::lock_guard lock(mutex_);
    return rest_samples_ >= static_cast<std::uint64_t>(kRestBeforeReleaseSeconds * rate_hz_);
}

void AudioOutput::release_if_idle() {
    if (device_ == 0 || !idle()) return;
    {
        std::lock_guard lock(mutex_);
        if (level_ != pc::kSilenceLevel) ramp_at_ = queued_;
    }
    if (!rested()) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    released_ = true;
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
    frozen_taken_ = taken_;  // SDL goes on calling for samples, to keep time: none is heard
    lost_ = true;
}

bool AudioOutput::lost() {
    if (lost_) return true;
    if (released_) return false;
    if (device_ == 0) return true;
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) mark_lost();
    return lost_;
}

std::uint64_t AudioOutput::queue(std::span<const std::uint8_t> samples) {
    take_back();  // first, so that its priming goes in front of these samples
    std::uint64_t first = 0;
    {
        std::lock_guard lock(mutex_);
        first = queued_;
        queue_.insert(queue_.end(), samples.begin(), samples.end());
        queued_ += samples.size();
    }
    queued_more_.notify_all();
    return first;
}

void AudioOutput::drop_queued() {
    {
        std::lock_guard lock(mutex_);
        // The priming stays: it belongs to the device, not to what the card played.
        const std::uint64_t kept =
            std::min<std::uint64_t>(queue_.size(), prime_end_ > taken_ ? prime_end_ - taken_ : 0);
        queued_ -= queue_.size() - kept;
        queue_.resize(kept);
        if (ramp_at_) ramp_at_ = std::min(*ramp_at_, queued_);
        wake_at_.reset();
        more_follows_ = false;
    }
    queued_more_.notify_all();
}

std::uint64_t AudioOutput::taken() {
    if (lost()) return frozen_taken_;
    std::lock_guard lock(mutex_);
    return taken_;
}

void AudioOutput::wake_when_taken(std::uint64_t position, bool more_follows) {
    std::lock_guard lock(mutex_);
    wake_at_ = position;
    more_follows_ = more_follows;
}

void AudioOutput::ramp_to_silence() {
    {
        std::lock_guard lock(mutex_);
        if (!ramp_at_) ramp_at_ = queued_;
    }
    queued_more_.notify_all();
}

bool AudioOutput::bell() {
    if (lost() || !take_back()) return false;
    std::lock_guard lock(mutex_);
    bell_left_ = static_cast<std::uint32_t>(kBellDurationSeconds * rate_hz_);
    bell_phase_ = 0;
    // With nothing queued the output may hold the card's last level (after an aborted
    // transfer): the tone waits for it to ramp to silence, so that it is whole, never clipped.
    bell_waits_for_silence_ = queue_.empty();
    if (bell_waits_for_silence_ && level_ != pc::kSilenceLevel && !ramp_at_) ramp_at_ = queued_;
    return true;
}

bool AudioOutput::idle() {
    if (device_ == 0 || lost_) return true;  // released, lost or never opened
    std::lock_guard lock(mutex_);
    return queue_.empty() && bell_left_ == 0;
}

void SDLCALL AudioOutput::fill_callback(void* self, Uint8* stream, int length) {
    static_cast<AudioOutput*>(self)->fill(stream, length);
}

std::uint8_t AudioOutput::next_sample() {
    if (ramp_at_ && taken_ >= *ramp_at_) {
        // The ramp plays before anything queued after it; it takes no place in the stream.
        const auto ramp_length = std::max(1u, static_cast<unsigned>(kRampSeconds * rate_hz_));
        if (ramp_step_ == 0) ramp_from_ = level_;
        ++ramp_step_;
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

void AudioOutput::fill(Uint8* stream, int length) {
    const int frames = length / static_cast<int>(sizeof(Sint16));
    levels_.resize(static_cast<std::size_t>(frames));
    std::unique_lock lock(mutex_);
    for (int i = 0; i < frames; ++i) {
        levels_[i] = next_sample();
        if (!wake_at_ || taken_ < *wake_at_) continue;
        wake_at_.reset();
        lock.unlock();  // the main thread may be pushing events, or queueing
        SDL_Event event{};
        event.type = wake_event_type();
        SDL_PushEvent(&event);
        lock.lock();
        if (more_follows_) {
            more_follows_ = false;
            const std::uint64_t expected = queued_;
            queued_more_.wait_for(lock, kFollowWait, [&] {
                return queued_ != expected || (ramp_at_ && *ramp_at_ <= taken_);
            });
        }
    }
    const bool silent =
        queue_.empty() && !ramp_at_ && level_ == pc::kSilenceLevel && bell_left_ == 0;
    rest_samples_ = silent ? rest_samples_ + frames : 0;
    const auto period = static_cast<std::uint32_t>(rate_hz_ / kBellPitchHz);
    auto* out = reinterpret_cast<Sint16*>(stream);
    for (int i = 0; i < frames; ++i) {
        int level = levels_[i];
        if (bell_left_ > 0 && !bell_waits_for_silence_) {
            level += (bell_phase_ % period) < period / 2 ? kBellAmplitude : -kBellAmplitude;
            --bell_left_;
            ++bell_phase_;
        }
        // The tone starts on the sample after the first silent one.
        if (bell_waits_for_silence_ && level == pc::kSilenceLevel) bell_waits_for_silence_ = false;
        out[i] = static_cast<Sint16>((std::clamp(level, 0, 255) - pc::kSilenceLevel) * 256);
    }
}

}  // namespace host::desktop
