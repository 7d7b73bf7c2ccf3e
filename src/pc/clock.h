// Time on the virtual PC. It starts at 0 and advances only by events: one played sample is
// 1/rate s, and a wait for a timed key jumps to that key's time.
#pragma once

#include <cmath>
#include <cstdint>

namespace pc {

class Clock {
  public:
    double now_s() const {
        return rate_hz_ ? base_s_ + static_cast<double>(samples_) / rate_hz_ : base_s_;
    }

    // `count` samples were played at `rate_hz`.
    void advance_samples(std::uint64_t count, unsigned rate_hz) {
        if (rate_hz == 0) return;
        if (rate_hz != rate_hz_) rebase(rate_hz);
        samples_ += count;
    }

    // Moves the clock forward to `time_s` (never backward).
    void jump_to(double time_s) {
        if (time_s <= now_s()) return;
        base_s_ = time_s;
        samples_ = 0;
    }

    // Samples at `rate_hz` from now until the clock reaches `time_s` (0 if it has).
    std::uint64_t samples_until(double time_s, unsigned rate_hz) const {
        if (rate_hz == 0) return 0;
        const double base = rate_hz == rate_hz_ ? base_s_ : now_s();
        const std::uint64_t done = rate_hz == rate_hz_ ? samples_ : 0;
        // A key at exactly a sample boundary arrives on that sample, not one later.
        const double target = std::ceil((time_s - base) * rate_hz - 1e-6);
        if (target <= static_cast<double>(done)) return 0;
        return static_cast<std::uint64_t>(target) - done;
    }

    // Whether the clock has reached `time_s`, judged on the same sample grid as samples_until.
    bool reached(double time_s) const {
        if (rate_hz_ == 0) return time_s <= base_s_ + 1e-9;
        return samples_until(time_s, rate_hz_) == 0;
    }

  private:
    void rebase(unsigned rate_hz) {
        base_s_ = now_s();
        samples_ = 0;
        rate_hz_ = rate_hz;
    }

    double base_s_ = 0;
    std::uint64_t samples_ = 0;
    unsigned rate_hz_ = 0;
};

}  // namespace pc
