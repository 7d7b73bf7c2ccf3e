// What a card player needs from the outside world: an output that plays the card's samples (a
// sound device, a browser's audio, a test's fake), and the host loop it waits in while they play.
// Neither knows anything of the editor or of any library.
#pragma once

#include <cstdint>
#include <span>

namespace pc {
class Pc;
}

namespace host::playback {

// A stream of the card's unsigned 8-bit levels, played in order. Positions count the samples
// of the stream from the first one ever queued.
class Output {
  public:
    virtual ~Output() = default;

    // Makes the output ready to play at `rate_hz`, also again after it was lost. False when it
    // cannot play (no device, no server): it is then lost.
    virtual bool open(unsigned rate_hz) = 0;
    virtual unsigned rate_hz() const = 0;
    // The output went away (a device unplugged, a sound server gone): nothing queued is heard
    // and what it has taken stays where it was, until open() succeeds again.
    virtual bool lost() = 0;

    // Queues the samples of block `block` (1 to 12 of a transfer) behind those queued before;
    // returns the position of the first of them.
    virtual std::uint64_t queue(std::span<const std::uint8_t> samples, int block) = 0;
    // How many samples of the stream the output has taken by now.
    virtual std::uint64_t taken() = 0;
    // Drops what is queued and not yet taken.
    virtual void drop_queued() = 0;
    // After what is queued by now, the output comes down to silence and rests there.
    virtual void ramp_to_silence() = 0;
    // Ends the host's wait once the stream is taken up to `position`, where the output can;
    // `more_follows`: the next block comes at once, so a short pause for it beats a gap.
    virtual void wake_when_taken(std::uint64_t position, bool more_follows) = 0;
};

// The host loop the player waits in: it keeps taking events and keys, and knows the time.
class Waiter {
  public:
    virtual ~Waiter() = default;
    // Waits at most `timeout_ms`, less when an event comes.
    virtual void wait(pc::Pc& pc, int timeout_ms) = 0;
    // A steady clock in milliseconds.
    virtual double now_ms() = 0;
};

}  // namespace host::playback
