// The key script given to the window, typed as time goes: an untimed key each time the program
// waits for a key, a key after @S once S seconds have passed since the start (wall clock).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "host/keys/host_key.h"
#include "host/keys/key_script.h"

namespace host::sdl {

class ScriptFeeder {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ScriptFeeder(Clock::time_point started) : started_(started) {}
    void start(KeyScript script) { script_ = std::move(script); }

    // The script's next key if it is due: a timed key when its time has come, an untimed one
    // only when the program waits for a key (`waiting`).
    std::optional<HostKey> take_due(bool waiting);
    // When the next timed key is due; nullopt when none is timed or none is left.
    std::optional<Clock::time_point> next_time() const;

  private:
    Clock::time_point started_;
    KeyScript script_;
    std::size_t next_ = 0;
};

}  // namespace host::sdl
