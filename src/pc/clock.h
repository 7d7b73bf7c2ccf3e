// Time on the virtual PC. It starts at 0 and advances only by events: played samples move it by
// whole sample ticks, and a wait for a timed key jumps it to that key's time. All of it is
// integer arithmetic, exact however far ahead a time lies.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>

namespace pc {

inline constexpr std::uint64_t kAttosecondsPerSecond = 1'000'000'000'000'000'000;

// A moment on the clock: whole seconds and the attoseconds after them.
struct ClockTime {
    std::uint64_t seconds = 0;
    std::uint64_t attoseconds = 0;  // below kAttosecondsPerSecond
    friend constexpr auto operator<=>(const ClockTime&, const ClockTime&) = default;
};

// `time` plus `seconds` and `attoseconds` (below a second).
constexpr ClockTime later_by(ClockTime time, std::uint64_t seconds, std::uint64_t attoseconds) {
    time.seconds += seconds;
    time.attoseconds += attoseconds;
    if (time.attoseconds >= kAttosecondsPerSecond) {
        time.attoseconds -= kAttosecondsPerSecond;
        ++time.seconds;
    }
    return time;
}

// `time` plus `ms` milliseconds.
constexpr ClockTime later_by_ms(ClockTime time, std::uint64_t ms) {
    return later_by(time, ms / 1000, ms % 1000 * (kAttosecondsPerSecond / 1000));
}

class Clock {
  public:
    // Now, rounded down to the attosecond.
    ClockTime now() const {
        if (rate_hz_ == 0) return base_;
        return later_by(base_, samples_ / rate_hz_,
                        static_cast<std::uint64_t>(static_cast<Wide>(samples_ % rate_hz_) *
                                                   kAttosecondsPerSecond / rate_hz_));
    }

    // `count` samples were played at `rate_hz`.
    void advance_samples(std::uint64_t count, unsigned rate_hz) {
        if (rate_hz == 0) return;
        if (rate_hz != rate_hz_) {
            // A new rate counts its ticks from now (the card changes rate between blocks).
            base_ = now();
            samples_ = 0;
            rate_hz_ = rate_hz;
        }
        samples_ += count;
    }

    // Moves the clock forward to `time` (never backward).
    void jump_to(ClockTime time) {
        if (reached(time)) return;
        base_ = time;
        samples_ = 0;
    }

    // Samples at `rate_hz` from now until the clock reaches `time`, 0 if it has: a time between
    // two sample ticks is reached on the later one. As many as a count can hold when it lies
    // further ahead than that.
    std::uint64_t samples_until(ClockTime time, unsigned rate_hz) const {
        if (rate_hz == 0) return 0;
        const bool same_rate = rate_hz == rate_hz_;
        const ClockTime from = same_rate ? base_ : now();
        const std::uint64_t done = same_rate ? samples_ : 0;
        if (time <= from) return 0;
        std::uint64_t seconds = time.seconds - from.seconds;
        std::uint64_t attoseconds = time.attoseconds;
        if (attoseconds < from.attoseconds) {
            --seconds;
            attoseconds += kAttosecondsPerSecond;
        }
        attoseconds -= from.attoseconds;
        const Wide ticks = static_cast<Wide>(seconds) * rate_hz +
                           (static_cast<Wide>(attoseconds) * rate_hz + kAttosecondsPerSecond - 1) /
                               kAttosecondsPerSecond;
        if (ticks <= done) return 0;
        const Wide left = ticks - done;
        constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
        return left > kMost ? kMost : static_cast<std::uint64_t>(left);
    }

    // Whether the clock has reached `time`, judged on the same sample ticks as samples_until.
    bool reached(ClockTime time) const {
        if (rate_hz_ == 0) return time <= base_;
        return samples_until(time, rate_hz_) == 0;
    }

  private:
    // Products of a time and a rate need more than 64 bits.
    __extension__ using Wide = unsigned __int128;

    ClockTime base_;             // the time of the last jump or change of rate
    std::uint64_t samples_ = 0;  // ticks at rate_hz_ since base_
    unsigned rate_hz_ = 0;
};

}  // namespace pc
