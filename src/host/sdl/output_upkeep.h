// What the window does for its sound output between transfers: lets the device go once it has
// been idle a while (a waiting editor then costs nothing), opens an output that was lost (or
// never there) every two seconds so that sound comes back with its server, and tells when an
// output that stalled takes samples again.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "host/sdl/audio_output.h"

namespace host::sdl {

class OutputUpkeep {
  public:
    using Clock = std::chrono::steady_clock;

    explicit OutputUpkeep(AudioOutput* audio) : audio_(audio) {}

    // A transfer lost its output: the next try comes in two seconds; an output that stalled
    // (still open) is watched until its device asks for samples again.
    void lost_in_transfer();
    // Lets the device go once it has been idle for a second.
    void release_when_idle();
    // Opens a lost output again when a try is due, and sees whether a stalled one moves again;
    // the note to show when the output is back, or "".
    std::string retry();
    // When the host's idle wait should wake next for the output; nullopt: not for it.
    std::optional<Clock::time_point> next_due() const;

  private:
    AudioOutput* audio_;
    std::optional<Clock::time_point> idle_since_;
    std::optional<Clock::time_point> next_retry_;
    std::optional<std::uint64_t> stalled_at_fills_;  // the output stalled: its fills then
};

}  // namespace host::sdl
