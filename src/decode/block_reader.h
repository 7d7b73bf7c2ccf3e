// Finds the blocks in a run of tone bursts and reads their frame bytes.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "decode/frame.h"
#include "decode/reading.h"
#include "decode/recording.h"
#include "decode/tone_correlation.h"
#include "decode/tone_runs.h"

namespace decode {

struct Opening;

// A block is a quiet leader, then five pairs of 4 low and 3 high cycles (the lead-in burst and
// the sync byte 0xAA), then the other 22 bytes. Each bit's burst is measured against the cycle
// length found in that block's sync byte, so any sample rate and a small speed error read the
// same. Reading a block stops at the first burst that is missing, too faint, of the wrong length
// or not followed by a burst of the other tone. A block whose leader is cut or missing is found
// by its opening alone when a valid control byte follows it. A recording that ends within a
// block's opening gives that block with no bytes.
class BlockReader {
  public:
    enum class Readings { kAll, kCrossingsAndChanges, kCrossings };
    // Which readings it makes: all of them; by crossings and by changes of tone only, as a
    // recording already equalized is read; or by zero crossings alone, as a recording
    // already taken less its echo is.
    // `memory` is what it keeps from block to block; it must outlive the reader.
    BlockReader(double rate_hz, double delay_samples, ReaderMemory& memory,
                Readings readings = Readings::kAll);

    // Reads the blocks in runs as far as they are decided. With final false more runs will
    // follow (the last run may still grow), and the reader stops at the first block that later
    // runs could still change; with final true the runs are the whole recording, recording_end
    // samples long. Returns how many leading runs it is done with: the caller removes them
    // before the next call.
    size_t read(const std::vector<ToneRun>& runs, const EnergyTrack& energy,
                const ToneCorrelation& correlation, bool final, double recording_end);

    // The blocks read since the last call, in the order they were sent.
    std::vector<ReceivedBlock> take_blocks();

  private:
    // Adds a block read to those not yet taken, with how sure its frame is when it holds.
    void keep(const ToneCorrelation& correlation, ReceivedBlock block);
    Reading read_bits(const std::vector<ToneRun>& runs, size_t first, const Opening& opening,
                      ReceivedBlock& block) const;
    SentBursts sent_bursts(const ReceivedBlock& block) const;
    // Reads the bits again by where each tone's complex amplitude steps, for a block whose
    // zero crossings were bent by echoes, reverberation or a codec. Sets `end` to where its
    // last burst ends.
    // The sync byte is looked for within search_cycles (low cycles) of sync_start. With an
    // echo, each tone's sums are taken less the echo of the bursts an earlier reading found.
    // With known_control the control byte is read as the one of the valid control bytes whose
    // bursts fit best, as the sync byte is always read as itself.
    Reading read_bits_by_steps(const ToneCorrelation& correlation, double sync_start,
                               double search_cycles, const Opening& opening, bool known_control,
                               ReceivedBlock& block, double& end, const Echo* echo = nullptr) const;
    // read_bits_by_steps, then, while the frame does not hold, again less the few strong echoes
    // that best explain what the reading before found.
    // Echoes are looked for when the opening was heard in the crossings, or else when the
    // reading begins as a block does.
    Reading read_bits_by_changes(const ToneCorrelation& correlation, double sync_start,
                                 double search_cycles, const Opening& opening, bool opening_heard,
                                 ReceivedBlock& block, double& end) const;
    // The delays and gains of the few echoes that best explain a reading's bursts, or false;
    // of its first `bit_count` bits only, when the rest are not to be trusted.
    bool find_echo(const ToneCorrelation& correlation, const ReceivedBlock& block, Echo& echo,
                   int bit_count = kFrameBits) const;
    // A block that no other reading gives is read again from the recording less its single
    // strongest echo (SingleEcho).
    // The recording around a block whose tones start at tones_start: from before its leader to
    // the end of its longest echo. Sets ran_out when that is not all in yet (with final, the
    // recording's end closes it).
    struct EchoRegion {
        int64_t first = 0;  // the sample of the recording heard[0] is
        double tones_start = 0;
        std::vector<double> heard;
    };
    bool echo_region(const ToneCorrelation& correlation, double tones_start, bool final,
                     bool& ran_out, EchoRegion& out) const;
    // The echo's delay from the block's own low tone, and its gain, as the one whose inverse
    // filter leaves least; false when no echo worth taking off is heard.
    bool estimate_single_echo(const ToneCorrelation& correlation, const EchoRegion& region,
                              SingleEcho& echo) const;
    // The block of the region read from it less the echo, as a recording of its own.
    bool read_less_single_echo(const EchoRegion& region, const SingleEcho& echo,
                               ReceivedBlock& block) const;
    // The block of a region (the recording less an echo, or equalized) read from it by its zero
    // crossings, as a recording of its own; its reading marked as `by`.
    bool read_region_by_crossings(const EchoRegion& region, ReadBy by, ReceivedBlock& block) const;
    Reading read_bits_less_single_echo(const ToneCorrelation& correlation, const Opening& opening,
                                       bool final, ReceivedBlock& block, double& end) const;
    // read_bits_by_changes, and when that gives no frame, read_bits_less_single_echo (whose
    // block is measured already: `measured`). While the region of a block's echo comes in, the
    // block is not read by changes again.
    Reading read_bits_by_changes_or_less_echo(const ToneCorrelation& correlation, double sync_start,
                                              double search_cycles, const Opening& opening,
                                              bool opening_heard, bool final, ReceivedBlock& block,
                                              double& end, bool& measured) const;
    double start_of(double tones_start, double leader_samples) const;

    double rate_hz_;
    double nominal_low_cycle_;
    double delay_samples_;
    Readings readings_;
    // Blocks read and not yet taken.
    std::vector<ReceivedBlock> blocks_;
    ReaderMemory& memory_;
};

}  // namespace decode
