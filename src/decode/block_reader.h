// Finds the blocks in a run of tone bursts and reads their frame bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "decode/reading.h"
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
    // `memory` is what it keeps from block to block; it must outlive the reader.
    BlockReader(double rate_hz, double delay_samples, ReaderMemory& memory);

    // Reads the blocks in runs as far as they are decided. With final false more runs will
    // follow (the last run may still grow), and the reader stops at the first block that later
    // runs could still change; with final true the runs are the whole recording, recording_end
    // samples long. Returns how many leading runs it is done with: the caller removes them
    // before the next call, and tells it whether the last run removed was a gap
    // (`gap_before_runs`), so that a stream read in pieces is read as the whole would be.
    size_t read(const std::vector<ToneRun>& runs, const EnergyTrack& energy,
                const ToneCorrelation& correlation, bool final, double recording_end,
                bool gap_before_runs = true);

    // The blocks read since the last call, in the order they were sent.
    std::vector<ReceivedBlock> take_blocks();

  private:
    // Adds a block read to those not yet taken, with how sure its frame is when it holds.
    void keep(const ToneCorrelation& correlation, ReceivedBlock block);
    // Whether a block read is weighed, and if so whether the recording reaches past its end as
    // far as the weighing needs.
    bool needs_weighing(const ReceivedBlock& block) const;
    bool ready_to_keep(const ToneCorrelation& correlation, const ReceivedBlock& block) const;
    // The block read by changes of tone (ChangesReading); when that gives no frame, from the
    // recording less its single strongest echo (whose block is measured already: `measured`);
    // last, through an equalizer trained on the reading by changes that failed. While the region
    // of a block's echo comes in, the block is not read by changes again.
    Reading read_by_changes_or_less_echo(const ToneCorrelation& correlation, double sync_start,
                                         double search_cycles, const Opening& opening,
                                         bool opening_heard, bool final, ReceivedBlock& block,
                                         double& end, bool& measured) const;
    // The block read from the recording less its single strongest echo: the last block's echo
    // first, then its own.
    Reading read_less_single_echo(const ToneCorrelation& correlation, const Opening& opening,
                                  bool final, ReceivedBlock& block, double& end) const;

    // The block after the last one kept, through the equalizer's filter that let a block be
    // read, once its tones should have begun at run `run` and neither its crossings nor its
    // changes of tone found it (a room's tail can fill its leader). Sets ran_out when its
    // stretch is not all in yet.
    bool read_next_equalized(const ToneCorrelation& correlation, const ToneRun& run, bool final,
                             ReceivedBlock& block, bool& ran_out) const;

    double rate_hz_;
    double nominal_low_cycle_;
    double delay_samples_;
    // Blocks read and not yet taken.
    std::vector<ReceivedBlock> blocks_;
    // How many runs from runs[0] on are not tried as the onset of a block again: what the last
    // read skipped after a try and had not reached.
    size_t onset_skip_ = 0;
    // A block read whose weighing waits for more of a live input: where its first run starts
    // and where the first run after it starts, for the next read to go on from.
    struct Waiting {
        double run_start;
        ReceivedBlock block;
        double next_start;
    };
    std::optional<Waiting> waiting_;
    ReaderMemory& memory_;
};

}  // namespace decode
