// The front end: band-passes the samples, finds their zero crossings with hysteresis and
// groups the half cycles into runs of the low tone, the high tone or no tone. Streams: feed
// any number of chunks; it keeps the runs and the energy until the block reader is done with them.
// Every run but the last is closed; the last one's tone is known but it may still grow.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "decode/band_filter.h"
#include "decode/tone_correlation.h"
#include "decode/tone_runs.h"

namespace decode {

class ToneTracker {
  public:
    explicit ToneTracker(double rate_hz);

    void feed(std::span<const float> samples);

    const std::vector<ToneRun>& runs() const { return runs_; }
    const EnergyTrack& energy() const { return energy_; }
    const ToneCorrelation& correlation() const { return correlation_; }
    // Lets go of the first `count` runs, and of the energy from before `sample`.
    void forget(size_t count, double sample);
    // Whether the run before runs()[0], one let go of, was a gap; true before any was, for a
    // recording begins as after a gap.
    bool gap_before_runs() const { return gap_before_runs_; }
    int64_t samples_seen() const { return sample_index_; }
    // How late the band filter makes the low tone's crossings, in samples.
    double delay_samples() const { return delay_samples_; }
    // Samples so far in settled runs of either tone (at least kSettledHalfCycle + 1 half
    // cycles), counted as each run closes: tells a meter whether the tones are heard.
    double tone_samples() const { return tone_samples_; }
    // The same for each tone, and the half cycles counted in them past their settling and how
    // long those took: the tones' frequencies as heard, block or not.
    struct ToneHeard {
        double samples = 0;
        double long_run_samples = 0;  // in runs of at least kLongRunHalfCycles, which noise
                                      // seldom makes
        double half_cycles = 0;
        double half_cycle_samples = 0;
    };
    static constexpr int kLongRunHalfCycles = 6;
    const ToneHeard& low_heard() const { return heard_[0]; }
    const ToneHeard& high_heard() const { return heard_[1]; }

  private:
    void commit_crossing(double at);
    void add_half_cycle(double start, double end, float peak);
    void close_open_run();
    void count_tone(const ToneRun& run);

    BandFilter filter_;
    EnergyTrack energy_;
    ToneCorrelation correlation_;
    double delay_samples_;
    double split_samples_;  // half cycles shorter than this are high tone
    double gap_samples_;    // half cycles at least this long are no tone
    double envelope_decay_;

    int64_t sample_index_ = 0;
    double previous_ = 0;
    double envelope_ = 0;
    double last_rise_ = 0;  // latest zero crossing upward, fractional sample
    double last_fall_ = 0;
    int polarity_ = 0;  // side of the last committed crossing; 0 before the first
    double last_crossing_ = 0;
    bool open_run_closed_ = false;  // by close_open_run, since last_crossing_
    float half_peak_ = 0;
    float previous_peak_ = 0;
    double tone_samples_ = 0;
    bool gap_before_runs_ = true;
    ToneHeard heard_[2];
    std::vector<ToneRun> runs_;
};

}  // namespace decode
