// The reading of a block's bits by the tones' complex amplitudes: where each tone's amplitude
// steps as one burst ends and the next begins, for a block whose zero crossings were bent by
// echoes, reverberation or a codec.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>

#include "decode/opening.h"
#include "decode/reading.h"
#include "decode/sent_sum.h"
#include "decode/tone_correlation.h"

namespace decode {

class AmplitudeReading {
  public:
    // Reads from the sums of `correlation`, at the speed of `opening` against the nominal low
    // cycle; with an echo, each tone's sums are taken less the echo of the bursts an earlier
    // reading found. The correlation and the echo must outlive the reading.
    AmplitudeReading(const ToneCorrelation& correlation, double nominal_low_cycle,
                     const Opening& opening, const Echo* echo = nullptr);

    // Reads the bits, the sync byte looked for within search_cycles (low cycles) of sync_start.
    // With known_control the control byte is read as the one of the valid control bytes whose
    // bursts fit best, as the sync byte is always read as itself. Fills the block's frame, edges,
    // speed and margins (not where it starts), and sets `end` to where its last burst ends.
    Reading read(double sync_start, double search_cycles, bool known_control, ReceivedBlock& block,
                 double& end);
    // Samples per low cycle, as followed over the bytes read.
    double low_cycle() const { return low_cycle_; }

  private:
    // How well a burst fits one value, and where the next burst starts.
    struct Evidence {
        double weight = 0;
        double next = 0;
    };
    std::complex<double> sum(int tone, double from, double to) const;
    std::complex<double> change(int tone, double at, double from) const;
    double sync_changes(double start, std::complex<double>* sums) const;
    // Sets the path's phase of each tone from the sync byte, found near sync_start.
    double find_sync(double sync_start, double search_cycles);
    std::complex<double> coherent(int tone, double from, double to, double start) const;
    double fit(int ending, double from, double at) const;
    double best_near(int ending, double from, double at, double& where) const;
    Evidence evidence(int tone, double at, bool one) const;
    double best_ahead(int tone, double at, int count) const;
    double byte_weight(uint8_t value, double from) const;

    const ToneCorrelation& correlation_;
    double nominal_low_cycle_;
    const Echo* echo_;
    double low_cycle_;  // followed byte by byte as the block is read
    double w_;          // each side of a change of tone, over which the tones are orthogonal
    double omega_[2];   // the nominal tones the sums are taken at
    double offset_[2];  // the tones as sent, at this speed, against the nominal ones
    std::complex<double> turn_[2];
    std::complex<double> path_[2] = {1, 1};  // each tone's phase on the audio path
    std::optional<SentBurstSums<kLeadInBursts + kFrameBits + 1>> echoed_;  // the echo's bursts
};

}  // namespace decode
