#include "host/sdl/output_upkeep.h"

#include <algorithm>

namespace host::sdl {
namespace {

constexpr int kDrainPollMs = 50;
constexpr auto kReleaseAfter = std::chrono::seconds(1);  // idle that long: let the device go
constexpr auto kRetryEvery = std::chrono::seconds(2);
// A few calls, not one: the device may have been in the middle of one when it stalled.
constexpr std::uint64_t kFillsOfAResumedOutput = 3;

}  // namespace

void OutputUpkeep::lost_in_transfer() {
    next_retry_ = Clock::now() + kRetryEvery;
    if (audio_ && !audio_->lost()) stalled_at_fills_ = audio_->fills();
}

void OutputUpkeep::release_when_idle() {
    if (!audio_ || !audio_->holds_device()) return;
    if (!audio_->idle()) {
        idle_since_.reset();
        return;
    }
    if (!idle_since_) idle_since_ = Clock::now();
    if (Clock::now() - *idle_since_ >= kReleaseAfter) audio_->release_if_idle();
}

std::string OutputUpkeep::retry() {
    if (audio_ && stalled_at_fills_ && !audio_->lost()) {
        if (audio_->fills() < *stalled_at_fills_ + kFillsOfAResumedOutput) return "";
        stalled_at_fills_.reset();
        return "the sound output is back";
    }
    stalled_at_fills_.reset();
    if (!audio_ || !audio_->lost()) return "";
    const auto now = Clock::now();
    if (next_retry_ && now < *next_retry_) return "";
    next_retry_ = now + kRetryEvery;
    const bool had_one = audio_->ever_opened();
    if (!audio_->open(audio_->rate_hz())) return "";
    next_retry_.reset();
    return had_one ? "the sound output is back" : "a sound output is there now: F8 sends";
}

std::optional<OutputUpkeep::Clock::time_point> OutputUpkeep::next_due() const {
    if (!audio_) return std::nullopt;
    std::optional<Clock::time_point> due;
    if (next_retry_ && audio_->lost()) due = *next_retry_;
    if (audio_->holds_device()) {
        // Checks on the output now and then, and once it may be let go, until it is.
        const auto poll = Clock::now() + std::chrono::milliseconds(kDrainPollMs);
        const auto when = idle_since_ ? std::max(*idle_since_ + kReleaseAfter, poll) : poll;
        due = due ? std::min(*due, when) : when;
    }
    return due;
}

}  // namespace host::sdl
