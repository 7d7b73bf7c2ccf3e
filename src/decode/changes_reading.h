// The reading of a block by where its tones change (AmplitudeReading), again and again less the
// few strong echoes that best explain what the reading before found, until a frame holds and
// another reading bears it out.
#pragma once

#include <optional>

#include "decode/opening.h"
#include "decode/reading.h"
#include "decode/tone_correlation.h"

namespace decode {

class ChangesReading {
  public:
    // `last_echo` is the memory of the echoes that let the last block be read, tried first on
    // the next; it must outlive the reading. `delay_samples` is how late the band filter makes
    // the crossings the opening was found by.
    // `echoes_found`, when given, keeps the echoes found in one block's readings for the next
    // time that block is read (see EchoesFound); it must outlive the reading too.
    ChangesReading(double rate_hz, double delay_samples, std::optional<Echo>& last_echo,
                   EchoesFound* echoes_found = nullptr);

    // Reads the block whose sync byte is looked for within search_cycles (low cycles) of
    // sync_start; sets `end` to where its last burst ends. Echoes are looked for when the
    // opening was heard in the crossings, or else when the reading begins as a block does. The
    // reading is `confirmed` when its frame counts.
    Reading read(const ToneCorrelation& correlation, double sync_start, double search_cycles,
                 const Opening& opening, bool opening_heard, ReceivedBlock& block,
                 double& end) const;

  private:
    // One reading by the tones' complex amplitudes, where the block starts and all.
    Reading read_by_steps(const ToneCorrelation& correlation, double sync_start,
                          double search_cycles, const Opening& opening, bool known_control,
                          ReceivedBlock& block, double& end, const Echo* echo = nullptr) const;
    SentBursts sent_bursts(const ReceivedBlock& block) const;
    // The delays and gains of the few echoes that best explain a reading's bursts, or false;
    // of its first `bit_count` bits only, when the rest are not to be trusted.
    bool find_echo(const ToneCorrelation& correlation, const ReceivedBlock& block, Echo& echo,
                   int bit_count = kFrameBits) const;
    // find_echo, or what it found in the same reading before.
    bool echo_of(const ToneCorrelation& correlation, const ReceivedBlock& block, Echo& echo,
                 int bit_count) const;

    double rate_hz_;
    double nominal_low_cycle_;
    double delay_samples_;
    std::optional<Echo>& last_echo_;
    EchoesFound* echoes_found_;
};

}  // namespace decode
