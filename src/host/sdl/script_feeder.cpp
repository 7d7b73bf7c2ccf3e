/*
 * Hands out a script's keys strictly in order: take_due asks next_time about the key at next_ and
 * moves on only when it returns that key, so one not yet due holds back those after it.
 */
#include "host/sdl/script_feeder.h"

#include <algorithm>
#include <cstdint>

#include "pc/clock.h"

namespace host::sdl {

std::optional<HostKey> ScriptFeeder::take_due(bool waiting) {
    if (next_ >= script_.keys.size()) return std::nullopt;
    const std::optional<Clock::time_point> at = next_time();
    const bool due = at ? Clock::now() >= *at : waiting;
    if (!due) return std::nullopt;
    const ScriptKey& key = script_.keys[next_++];
    return HostKey{key.key, key.command, {}};
}

std::optional<ScriptFeeder::Clock::time_point> ScriptFeeder::next_time() const {
    if (next_ >= script_.keys.size()) return std::nullopt;
    const std::optional<pc::ClockTime> at = script_.time_of(next_);
    if (!at) return std::nullopt;
    // The window's keys follow the wall clock from the start; a billion seconds is never.
    constexpr std::uint64_t kNeverS = 1'000'000'000;
    constexpr std::uint64_t kAttosecondsPerNs = pc::kAttosecondsPerSecond / 1'000'000'000;
    // Capped before the conversion to a signed count: 10^9 s is 10^18 ns, which still fits in 64
    // bits.
    const std::chrono::seconds whole(std::min(at->seconds, kNeverS));
    const std::chrono::nanoseconds part(at->attoseconds / kAttosecondsPerNs);
    return started_ + std::chrono::duration_cast<Clock::duration>(whole + part);
}

}  // namespace host::sdl
