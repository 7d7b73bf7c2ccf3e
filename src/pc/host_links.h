// The small interfaces through which a host gives the virtual PC its outside world.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/key_pair.h"

namespace pc {

class Pc;

// Thrown by a blocking keyboard read when the host has no more input ever (end of a script,
// window closed, SIGTERM). It unwinds the editor to main, where the host shuts down.
struct PowerOff {};

// When the next keys of a source are due.
struct KeyDue {
    std::optional<ClockTime> next_timed;  // the time of the next timed key, if any
    bool on_wait = false;  // a key comes whenever the program waits on an empty key buffer
};

// Where keystrokes come from. A source only says when its keys are due and hands over those
// that are; the PC alone moves its clock (a source sees it read-only).
class KeySource {
  public:
    virtual ~KeySource() = default;
    virtual KeyDue next_key_due() const = 0;
    // Appends the keys due now to `keys`: every timed key whose time the PC's clock has
    // reached and, when the program waits on an empty key buffer (`waiting`) and a key comes
    // on a wait, that key. A live source may wait for the user there, and throws PowerOff
    // when no key will ever come.
    virtual void take_due_keys(Pc& pc, bool waiting, std::vector<KeyPair>& keys) = 0;
};

// Where the sound card's samples go: an audio device, a WAV recording, both or nothing.
class AudioSink {
  public:
    virtual ~AudioSink() = default;
    virtual void write(std::span<const std::uint8_t> samples, unsigned rate_hz) = 0;
    // The DSP halted playback: drop anything queued but not yet heard.
    virtual void halt() {}
    // The DSP's speaker went on or off (off: its output is silence once what played is heard).
    virtual void speaker(bool on) { (void)on; }
};

// How playback meets time. The default (virtual time) plays a block to its end or to the next
// timed key at once; a desktop host plays along with its audio device instead.
class Pacer {
  public:
    virtual ~Pacer() = default;
    // A program polls the DMA status while a block plays: how many of the `left` samples of
    // the block have been played by now. May wait briefly.
    virtual std::uint64_t samples_to_play(Pc& pc, std::uint64_t left, unsigned rate_hz) = 0;
};

// The event trace: one line per event, in order.
class TraceSink {
  public:
    virtual ~TraceSink() = default;
    virtual void line(std::string_view text) = 0;
};

// The bell of DOS character output 7.
class BellSink {
  public:
    virtual ~BellSink() = default;
    virtual void bell() = 0;
};

struct HostLinks {
    KeySource* keys = nullptr;
    AudioSink* audio = nullptr;  // may be null: the samples go nowhere
    Pacer* pacer = nullptr;      // null: virtual time
    TraceSink* trace = nullptr;
    BellSink* bell = nullptr;
};

}  // namespace pc
