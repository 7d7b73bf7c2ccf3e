#include "decode/block_reader.h"

#include <algorithm>
#include <vector>

#include "decode/changes_reading.h"
#include "decode/crossings_reading.h"
#include "decode/equalized_reading.h"
#include "decode/frame.h"
#include "decode/frame_certainty.h"
#include "decode/opening.h"
#include "decode/region_reading.h"
#include "decode/search_limits.h"
#include "decode/signal_figures.h"
#include "decode/signal_format.h"
#include "decode/single_echo.h"

namespace decode {

namespace {

// A reading by crossings is clear when its least sure pair of bits in one place of two bytes
// is this far from the lengths between the two values (a clean block's is about 1.9).
constexpr double kClearCrossingsPair = 1.0;
// After a block the recording is quiet again where it stays this far under the tones' power
// for this many low cycles, looked for in steps of this many, up to this far (a whole block).
constexpr double kQuietPowerRatio = 0.01;
constexpr double kQuietCycles = 8;
constexpr double kQuietStepCycles = 2;
constexpr double kQuietSearchCycles = 700;
// A block missed is held for the next block's equalizer for this many of the longest blocks
// (in low cycles: the leader, the lead-in and every bit a one) after its tones start.
constexpr double kLongestBlockCycles = kLeaderSamples / static_cast<double>(kLowCycleSamples) +
                                       kPairLowCycles +
                                       kFrameBits / 2 * (kLowOneCycles + kHighOneCycles / 2.0);
constexpr double kMissedHeldBlocks = 4;

// The power of the recording over [from, to), less its mean (a quiet leader may be a level
// other than 0).
double power_of(const ToneCorrelation& correlation, double from, double to) {
    const double n = to - from;
    const double mean = correlation.plain(from, to) / n;
    return correlation.square(from, to) / n - mean * mean;
}

// Where the recording has been quiet for a while after `from`, against the tones' power of the
// block whose tones start at tones_start; -1 when that is not in (yet).
double quiet_after(const ToneCorrelation& correlation, double from, double tones_start,
                   double cycle) {
    const double limit = kQuietPowerRatio * power_of(correlation, tones_start,
                                                     tones_start + 2 * kPairLowCycles * cycle);
    const double end = static_cast<double>(correlation.end());
    for (double at = from; at <= from + kQuietSearchCycles * cycle;
         at += kQuietStepCycles * cycle) {
        const double to = at + kQuietCycles * cycle;
        if (to > end) return -1;
        if (power_of(correlation, at, to) < limit) return to;
    }
    return -1;
}

}  // namespace

BlockReader::BlockReader(double rate_hz, double delay_samples, ReaderMemory& memory)
    : rate_hz_(rate_hz),
      nominal_low_cycle_(kLowCycleSamples * rate_hz / kNominalRateHz),
      delay_samples_(delay_samples),
      memory_(memory) {}

size_t BlockReader::read(const std::vector<ToneRun>& runs, const EnergyTrack& energy,
                         const ToneCorrelation& correlation, bool final, double recording_end,
                         bool gap_before_runs) {
    // A block missed is held only while the next could still come.
    if (memory_.missed_at >= 0 &&
        static_cast<double>(correlation.end()) >
            memory_.missed_at + kMissedHeldBlocks * kLongestBlockCycles * nominal_low_cycle_)
        memory_.missed_at = -1;
    size_t i = 0;
    size_t onset_tried_until = onset_skip_;
    while (i < runs.size()) {
        // A block read while the recording did not yet reach past it as far as its weighing
        // needs is kept once it does, and the reading goes on after it.
        if (waiting_ && runs[i].start == waiting_->run_start) {
            if (!final && !ready_to_keep(correlation, waiting_->block)) break;
            keep(correlation, waiting_->block);
            while (i < runs.size() && runs[i].start < waiting_->next_start) ++i;
            waiting_.reset();
            continue;
        }
        // Until the final runs the last one may still grow, so an opening waits for its ten
        // runs to be closed.
        if (!final && i + 2 * kOpeningPairs >= runs.size()) break;
        Opening opening;
        const bool straight = match_opening(runs, i, energy, nominal_low_cycle_, false, opening);
        if (!straight && !match_opening(runs, i, energy, nominal_low_cycle_, true, opening)) {
            if (final &&
                match_cut_opening(runs, i, energy, nominal_low_cycle_, recording_end, opening)) {
                ReceivedBlock block;
                block.start_samples =
                    block_start(opening.tones_start, delay_samples_, opening.leader_samples);
                block.leader_samples = opening.leader_samples;
                blocks_.push_back(block);
                i = runs.size();
                break;
            }
            // Whether tones start here is told once the energy after the run is in.
            if (!final && i >= onset_tried_until &&
                energy.end() < onset_known_at(runs[i], nominal_low_cycle_))
                break;
            if (i >= onset_tried_until &&
                starts_after_leader(runs, i, energy, nominal_low_cycle_, gap_before_runs)) {
                // No opening in the crossings, but tones start after a quiet leader: the
                // crossings may be bent past reading (by short echoes); the changes of tone may not
                // be.
                const Opening onset = onset_opening(runs[i], nominal_low_cycle_);
                ReceivedBlock by_steps;
                double end = 0;
                bool measured = false;
                const Reading step_bits = read_by_changes_or_less_echo(
                    correlation, onset.tones_start + kPairLowCycles * nominal_low_cycle_,
                    kOnsetSearchCycles, onset, false, final, by_steps, end, measured);
                if (step_bits.ran_out && !final) break;
                if (step_bits.confirmed && frame_holds(by_steps)) {
                    if (!measured) measure_signal(correlation, rate_hz_, by_steps);
                    size_t next = i + 1;
                    while (next < runs.size() && runs[next].start < end) ++next;
                    if (!final && !ready_to_keep(correlation, by_steps)) {
                        waiting_ = Waiting{runs[i].start, by_steps, end};
                        break;
                    }
                    keep(correlation, by_steps);
                    i = next;
                    continue;
                }
                onset_tried_until = i + kOnsetTriesSkipRuns;
                // The first onset of a block missed, not the later ones within it.
                if (memory_.last_block_end < onset.tones_start &&
                    (memory_.missed_at < 0 ||
                     onset.tones_start > memory_.missed_at + kMissedHeldBlocks / 2.0 *
                                                                 kLongestBlockCycles *
                                                                 nominal_low_cycle_))
                    memory_.missed_at = onset.tones_start;
            }
            ReceivedBlock next_block;
            bool next_ran_out = false;
            if (read_next_equalized(correlation, runs[i], final, next_block, next_ran_out)) {
                measure_signal(correlation, rate_hz_, next_block);
                if (!final && !ready_to_keep(correlation, next_block)) {
                    waiting_ = Waiting{runs[i].start, next_block, next_block.edges[kFrameBits]};
                    break;
                }
                keep(correlation, next_block);
                while (i < runs.size() && runs[i].start < next_block.edges[kFrameBits]) ++i;
                continue;
            }
            if (next_ran_out) break;
            ++i;
            continue;
        }
        // A leader that began before the recording did is short, quiet as it may be.
        if (opening.leader_quiet && opening.tones_start - delay_samples_ <
                                        leader_samples(opening.low_cycle) - nominal_low_cycle_) {
            opening.leader_short = true;
            opening.leader_samples = quiet_samples_before(energy, opening.tones_start,
                                                          opening.low_cycle, opening.tone_energy);
        }
        const size_t first = i + 2;  // the sync byte's first burst
        ReceivedBlock block;
        Reading bits =
            read_by_crossings(runs, first, opening, nominal_low_cycle_, delay_samples_, block);
        if (bits.ran_out && !final) break;  // decided once more runs are in
        size_t next = first + static_cast<size_t>(bits.count);
        bool measured_already = false;  // measured on the recording less its echo
        // A frame whose every burst the crossings read clearly fails its checksum or has a
        // control byte no block has as it was sent: no echo bent it, so no other reading is
        // tried.
        const bool read_clearly =
            bits.count == kFrameBits && block.weakest_bit >= kClearCrossingsBit;
        if (!frame_holds(block) && !read_clearly) {
            bool measured = false;
            ReceivedBlock by_steps;
            double end = 0;
            const Reading step_bits =
                read_by_changes_or_less_echo(correlation, runs[first].start, kSyncSearchCycles,
                                             opening, true, final, by_steps, end, measured);
            if (step_bits.ran_out && !final) break;
            if (step_bits.confirmed && frame_holds(by_steps)) {
                block = by_steps;
                measured_already = measured;
                bits = step_bits;
                next = first;
                while (next < runs.size() && runs[next].start < end) ++next;
            }
        }
        // A bent opening counts only with a frame that holds. Without its leader, only a valid
        // control byte after the opening tells a block from data that happens to look like one.
        if ((!straight && !frame_holds(block)) ||
            (!opening.leader_quiet &&
             (block.bytes_received < 2 || control_index(block.frame[1]) < 0))) {
            ++i;
            continue;
        }
        if (!measured_already) measure_signal(correlation, rate_hz_, block);
        next = std::max(i + 1, next);
        if (!final && !ready_to_keep(correlation, block)) {
            waiting_ = Waiting{runs[i].start, block,
                               next < runs.size() ? runs[next].start : runs.back().start + 1};
            break;
        }
        keep(correlation, block);
        i = next;
    }
    onset_skip_ = onset_tried_until > i ? onset_tried_until - i : 0;
    return i;
}

bool BlockReader::needs_weighing(const ReceivedBlock& block) const {
    // A reading by crossings whose every bit was clearly one value or the other needs no more;
    // the readings of bent tones are weighed against the frames their checksum cannot see.
    return frame_holds(block) && (block.read_by != ReadBy::kCrossings ||
                                  weakest_pair(block.margins, kFrameBits) < kClearCrossingsPair);
}

bool BlockReader::ready_to_keep(const ToneCorrelation& correlation,
                                const ReceivedBlock& block) const {
    return !needs_weighing(block) ||
           static_cast<double>(correlation.end()) >= weighing_reaches(block, rate_hz_);
}

void BlockReader::keep(const ToneCorrelation& correlation, ReceivedBlock block) {
    // The block missed before this one, through the equalizer that read this one.
    const double missed = memory_.missed_at;
    memory_.missed_at = -1;
    ReceivedBlock before;
    Equalized equalized;
    if (missed >= 0 && block.read_by == ReadBy::kEqualized && memory_.last_filter &&
        equalize_with(correlation, *memory_.last_filter, missed, rate_hz_, equalized)) {
        if (read_region(equalized_region(equalized, missed), rate_hz_, ReadBy::kEqualized,
                        before) &&
            before.edges[kFrameBits] < block.edges[0]) {
            measure_signal(correlation, rate_hz_, before);
            keep(correlation, before);
        }
    }
    if (needs_weighing(block)) block.certainty = frame_certainty(correlation, block, rate_hz_);
    if (frame_holds(block))
        memory_.last_block_end = control_is_last(block.frame[1]) ? -1 : block.edges[kFrameBits];
    blocks_.push_back(block);
}

std::vector<ReceivedBlock> BlockReader::take_blocks() {
    std::vector<ReceivedBlock> taken;
    taken.swap(blocks_);
    return taken;
}

Reading BlockReader::read_by_changes_or_less_echo(const ToneCorrelation& correlation,
                                                  double sync_start, double search_cycles,
                                                  const Opening& opening, bool opening_heard,
                                                  bool final, ReceivedBlock& block, double& end,
                                                  bool& measured) const {
    measured = false;
    if (memory_.changes_failed_at != opening.tones_start) {
        // A reading by changes that ran out is made again once the recording reaches as far as
        // it needs, not on every piece of a live input that comes in before.
        ReaderMemory::ChangesWait& wait = memory_.changes_wait;
        if (!final && wait.tones_start == opening.tones_start && wait.sync_start == sync_start &&
            static_cast<double>(correlation.end()) < wait.until) {
            Reading waiting;
            waiting.ran_out = true;
            return waiting;
        }
        const ChangesReading changes(rate_hz_, delay_samples_, memory_.last_echo,
                                     &memory_.echoes_found);
        const Reading bits = changes.read(correlation, sync_start, search_cycles, opening,
                                          opening_heard, block, end);
        if (bits.ran_out && !final) wait = {opening.tones_start, sync_start, bits.needs_until};
        if ((bits.ran_out && !final) || (bits.confirmed && frame_holds(block))) return bits;
        memory_.changes_failed_at = opening.tones_start;
        memory_.failed_reading.reset();
        if (bits.count == kFrameBits) memory_.failed_reading = block;
    }
    block = {};
    measured = true;
    Reading bits = read_less_single_echo(correlation, opening, final, block, end);
    if (bits.confirmed || (bits.ran_out && !final)) return bits;
    // Last, through the equalizer.
    if (read_equalized(correlation, rate_hz_, opening.tones_start, memory_.failed_reading,
                       memory_.last_filter, block)) {
        measured = false;  // its figures are the recording's, not the equalizer's
        // The equalized stretch counts what came before the recording as quiet.
        if (opening.leader_short) {
            block.leader_short = true;
            block.leader_samples = opening.leader_samples;
            block.start_samples =
                block_start(opening.tones_start, delay_samples_, opening.leader_samples);
        }
        end = block.edges[kFrameBits];
        bits.count = kFrameBits;
        bits.confirmed = true;
    }
    return bits;
}

bool BlockReader::read_next_equalized(const ToneCorrelation& correlation, const ToneRun& run,
                                      bool final, ReceivedBlock& block, bool& ran_out) const {
    ran_out = false;
    if (!memory_.last_filter || memory_.last_block_end < 0 ||
        memory_.next_looked_for_after == memory_.last_block_end)
        return false;
    const double scale = nominal_low_cycle_ / kLowCycleSamples;
    const double tones_start =
        memory_.last_block_end + (kClosingSamples + kSilenceAfterSamples + kLeaderSamples) * scale;
    // Looked for once the tones would have gone on for a leader's length.
    if (run.start < tones_start + kLeaderSamples * scale) return false;
    Equalized equalized;
    if (!equalize_with(correlation, *memory_.last_filter, tones_start, rate_hz_, equalized)) {
        ran_out = !final && equalized_end(tones_start, rate_hz_) >= correlation.end();
        if (!ran_out) memory_.next_looked_for_after = memory_.last_block_end;
        return false;
    }
    memory_.next_looked_for_after = memory_.last_block_end;
    return read_region(equalized_region(equalized, tones_start), rate_hz_, ReadBy::kEqualized,
                       block);
}

Reading BlockReader::read_less_single_echo(const ToneCorrelation& correlation,
                                           const Opening& opening, bool final, ReceivedBlock& block,
                                           double& end) const {
    Reading bits;
    bits.confirmed = false;
    // The echo that let the last block be read first, for the room does not change between
    // blocks (and a block whose data repeats tells its echo apart from its repeats poorly);
    // then the block's own.
    Region less;
    const auto read_less = [&](const Region& region, const SingleEcho& echo) {
        take_off_echo(region, echo, less);
        return read_region(less, rate_hz_, ReadBy::kLessEcho, block);
    };
    const auto read_region_less_echo = [&](const Region& region) {
        if (memory_.last_single_echo && read_less(region, *memory_.last_single_echo)) return true;
        SingleEcho echo;
        if (!estimate_single_echo(correlation, rate_hz_, region, echo) || !read_less(region, echo))
            return false;
        memory_.last_single_echo = echo;
        return true;
    };
    Region region;
    bool read = false;
    if (echo_region(correlation, rate_hz_, opening.tones_start, final, bits.ran_out, region)) {
        read = read_region_less_echo(region);
    } else if (bits.ran_out && memory_.failed_reading &&
               memory_.less_echo_early_at != opening.tones_start) {
        // The region reaches to where the longest block's longest echo ends, up to a second
        // after the block itself; a live input would wait that long. So once the tones and
        // their echoes have died away after the block as its reading by changes placed it, the
        // block is read once from the region up to there. The recording less an echo up to a
        // sample is the same however much follows, so the block read early is the block read
        // late; when it gives none (or the recording never falls quiet), the whole region is
        // waited for.
        const double until = quiet_after(correlation, memory_.failed_reading->edges[kFrameBits],
                                         opening.tones_start, nominal_low_cycle_);
        bool early_ran_out = false;
        if (until > 0 && echo_region(correlation, rate_hz_, opening.tones_start, false,
                                     early_ran_out, region, until)) {
            memory_.less_echo_early_at = opening.tones_start;
            read = read_region_less_echo(region);
            if (read) bits.ran_out = false;
        }
    }
    if (read) {
        end = block.edges[kFrameBits];
        bits.count = kFrameBits;
        bits.confirmed = true;
    }
    return bits;
}

}  // namespace decode
