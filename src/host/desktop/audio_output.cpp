/*
 * Plays unsigned 8-bit mono samples through SDL and tells how far the listener has heard. Callers
 * append to a queue that SDL's audio thread drains in fill, and mutex_ guards what both sides
 * touch; queued_ and the lost and released flags are used by the calling side only. The position
 * is estimated from an anchor, the sample number and clock reading at which the device last
 * started on new samples. An idle device can be released, and queue or bell opens it again with
 * the counts going on.
 */
#include "host/desktop/audio_output.h"

#include <algorithm>

namespace host::desktop {
namespace {

// A small device buffer keeps what the device has taken but not yet played short, so the
// card's terminal count follows the sound closely and the next block follows at once.
constexpr Uint16 kDeviceBufferFrames = 32;
constexpr double kBellDurationSeconds = 0.12;
constexpr double kBellPitchHz = 880;
constexpr int kBellAmplitude = 48;

}  // namespace

bool AudioOutput::open(unsigned rate_hz, std::string& error) {
    // The old device has to stop first, as its callback reads the rate and counters reset below.
    close();
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    rate_hz_ = rate_hz;
    lost_ = false;
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        consumed_ = anchor_ = 0;
        // Makes the first block set the anchor. Until then played() is held at 0 by consumed_.
        starved_ = true;
        bell_left_ = 0;
    }
    queued_ = frozen_played_ = 0;
    return open_device(error);
}

bool AudioOutput::open_device(std::string& error) {
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(rate_hz_);
    wanted.format = AUDIO_U8;
    wanted.channels = 1;
    wanted.samples = kDeviceBufferFrames;
    wanted.callback = fill_callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts our stream to whatever the device wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        error = SDL_GetError();
        return false;
    }
    // One device buffer of delay: 32 frames at 8000 Hz are 4 ms.
    latency_s_ = static_cast<double>(obtained.samples) / obtained.freq;
    released_ = false;
    // SDL opens devices paused; the callback runs from here on.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioOutput::close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // stops the audio thread
    device_ = 0;
    // Keeps take_back from reopening an output that was closed on purpose.
    released_ = false;
}

void AudioOutput::release_if_idle() {
    if (device_ == 0 || !idle()) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    released_ = true;
}

bool AudioOutput::take_back() {
    if (!released_) return device_ != 0 && !lost_;
    std::string ignored;
    {
        std::lock_guard lock(mutex_);
        // The old anchor's clock ran on while the device was closed, so the next samples must set
        // a new one.
        starved_ = true;
    }
    if (open_device(ignored)) return true;
    released_ = false;
    mark_lost();  // the output went away while it was released
    return false;
}

void AudioOutput::mark_lost() {
    if (lost_) return;
    // Taken before lost_ is set, since played() returns the frozen value from then on.
    frozen_played_ = played();
    lost_ = true;
}

bool AudioOutput::lost() {
    if (lost_) return true;
    // Tested before device_, which is 0 in a released output too, though that one can still come
    // back.
    if (released_) return false;
    if (device_ == 0) return true;
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) mark_lost();
    return lost_;
}

std::uint64_t AudioOutput::queue(std::span<const std::uint8_t> samples) {
    // The stream position of the block's first sample, on the same count as played() and
    // heard_at_s().
    const std::uint64_t first = queued_;
    {
        std::lock_guard lock(mutex_);
        queue_.insert(queue_.end(), samples.begin(), samples.end());
    }
    queued_ += samples.size();
    // Reopens a released device after the samples are in the queue, so its first callback finds
    // them waiting.
    take_back();
    return first;
}

void AudioOutput::drop_queued() {
    std::lock_guard lock(mutex_);
    // Takes back only what the device has not fetched: with 1000 queued and 300 taken, 300 remain.
    // It has to precede the clear.
    queued_ -= std::min<std::uint64_t>(queued_, queue_.size());
    queue_.clear();
}

std::uint64_t AudioOutput::played() {
    if (lost_) return frozen_played_;
    std::lock_guard lock(mutex_);
    const double since_s = static_cast<double>(SDL_GetPerformanceCounter() - anchor_ticks_) /
                           SDL_GetPerformanceFrequency();
    // At 8000 Hz with 4 ms latency, 14 ms after the anchor gives 80 samples. Within the latency
    // the result would be negative, hence the 0.
    const double heard = std::max(0.0, (since_s - latency_s_) * rate_hz_);
    // The clock runs on through silence, so the estimate is capped at what the device has taken.
    return std::min(consumed_, anchor_ + static_cast<std::uint64_t>(heard));
}

std::optional<double> AudioOutput::heard_at_s(std::uint64_t position) {
    std::lock_guard lock(mutex_);
    // Samples before the anchor belong to an earlier run whose start time is gone; those past
    // consumed_ have no time yet.
    if (position < anchor_ || position > consumed_) return std::nullopt;
    return static_cast<double>(anchor_ticks_) / SDL_GetPerformanceFrequency() + latency_s_ +
           static_cast<double>(position - anchor_) / rate_hz_;
}

bool AudioOutput::bell() {
    if (lost() || !take_back()) return false;
    {
        std::lock_guard lock(mutex_);
        // Set, not added, so a bell during a bell starts its length over: 960 samples at 8000 Hz.
        bell_left_ = static_cast<std::uint32_t>(kBellDurationSeconds * rate_hz_);
    }
    return true;
}

bool AudioOutput::idle() {
    if (device_ == 0 || lost_) return true;  // released, lost or never opened
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty() || bell_left_ > 0) return false;
    }
    // An empty queue is not enough, as the last samples may still be in the device's buffer.
    return played() >= queued_;
}

void SDLCALL AudioOutput::fill_callback(void* self, Uint8* stream, int length) {
    static_cast<AudioOutput*>(self)->fill(stream, length);
}

void AudioOutput::fill(Uint8* stream, int length) {
    std::lock_guard lock(mutex_);
    // One byte is one sample in this format, so the length is also the sample count.
    const std::size_t wanted = static_cast<std::size_t>(length);
    const std::size_t taken = std::min(wanted, queue_.size());
    if (taken > 0) {
        // Only after a gap; while samples keep coming, the anchor stays and the position runs on
        // evenly from it.
        if (starved_) {
            // The device starts on new samples: they are heard from about now on.
            anchor_ = consumed_;
            anchor_ticks_ = SDL_GetPerformanceCounter();
        }
        std::copy_n(queue_.begin(), taken, stream);
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(taken));
        consumed_ += taken;
        // Remembered so that a gap holds the last level; a jump to another level would be heard as
        // a click.
        level_ = stream[taken - 1];
    }
    starved_ = queue_.empty();
    std::fill(stream + taken, stream + wanted, level_);
    if (bell_left_ > 0) {
        // At 8000 Hz the period is 9 samples, 4 high and 5 low. bell_phase_ carries over between
        // calls, so the tone continues across buffers.
        const auto period = static_cast<std::uint32_t>(rate_hz_ / kBellPitchHz);
        for (std::size_t i = 0; i < wanted && bell_left_ > 0; ++i, --bell_left_, ++bell_phase_) {
            const int tone = (bell_phase_ % period) < period / 2 ? kBellAmplitude : -kBellAmplitude;
            // The bell is added to the sound, and the clamp stops it wrapping round: 230 + 48
            // becomes 255.
            stream[i] = static_cast<Uint8>(std::clamp(stream[i] + tone, 0, 255));
        }
    }
}

}  // namespace host::desktop
