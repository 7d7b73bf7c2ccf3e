#include "decode/region_reading.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "decode/changes_reading.h"
#include "decode/crossings_reading.h"
#include "decode/opening.h"
#include "decode/search_limits.h"
#include "decode/signal_figures.h"
#include "decode/signal_format.h"
#include "decode/tone_tracker.h"

namespace decode {

bool read_region(const Region& region, double recording_rate_hz, ReadBy by, ReceivedBlock& out,
                 std::optional<ReceivedBlock>* whole) {
    const double rate_hz = recording_rate_hz / region.step;
    const std::vector<float> samples(region.heard.begin(), region.heard.end());
    ToneTracker tracker(rate_hz);
    tracker.feed(samples);
    const std::vector<ToneRun>& runs = tracker.runs();
    const EnergyTrack& energy = tracker.energy();
    const ToneCorrelation& correlation = tracker.correlation();
    const double nominal_low_cycle = kLowCycleSamples * rate_hz / kNominalRateHz;
    const double delay = tracker.delay_samples();
    const double shift = static_cast<double>(region.first);
    const double step = region.step;
    // A block read from the region, in samples of the recording.
    const auto to_recording = [&](ReceivedBlock& found) {
        found.start_samples = found.start_samples * step + shift;
        found.leader_samples *= step;
        for (double& edge : found.edges) edge = edge * step + shift;
    };
    // The tones less their echo are read by their zero crossings alone: the readings by changes
    // of tone, which read the control byte as a valid one, have had their turn on the recording
    // itself. The tones equalized are read by their changes of tone as well, less the echoes
    // that reading finds (its memory of them its own).
    const bool by_changes = by == ReadBy::kEqualized;
    std::optional<Echo> last_echo;
    const ChangesReading changes(rate_hz, delay, last_echo);
    // The block whose opening this is, not one before or after it. (An equalized region holds
    // that block alone, from before its leader: its opening may be found where the bent one was
    // not.)
    const double reach = by_changes ? leader_samples(nominal_low_cycle) / 2
                                    : kOnsetSearchCycles * nominal_low_cycle + delay;
    const auto at_opening = [&](const ReceivedBlock& found) {
        const double tones =
            (found.edges[0] - kPairLowCycles * found.speed * nominal_low_cycle) * step + shift;
        return std::abs(tones - region.tones_start) <= reach * step;
    };
    // A reading of all 24 bytes of this block whose frame fails, in samples of the recording.
    const auto note_whole = [&](const ReceivedBlock& found) {
        if (!whole || found.bytes_received != kFrameBytes || frame_holds(found) ||
            !at_opening(found))
            return;
        *whole = found;
        to_recording(**whole);
    };
    const auto take = [&](ReceivedBlock& found) {
        if (!frame_holds(found) || !at_opening(found)) return false;
        measure_signal(correlation, rate_hz, found);
        out = found;
        out.read_by = by;
        to_recording(out);
        return true;
    };
    // Past a reading by changes that ends at `end`.
    const auto past = [&](size_t from, double end) {
        while (from < runs.size() && runs[from].start < end) ++from;
        return from;
    };
    size_t i = 0;
    size_t onset_tried_until = 0;
    while (i < runs.size()) {
        Opening opening;
        const bool straight = match_opening(runs, i, energy, nominal_low_cycle, false, opening);
        if (!straight && !match_opening(runs, i, energy, nominal_low_cycle, true, opening)) {
            if (match_cut_opening(runs, i, energy, nominal_low_cycle,
                                  static_cast<double>(samples.size()), opening))
                return false;  // the region ends within an opening: no block follows
            if (by_changes && i >= onset_tried_until &&
                starts_after_leader(runs, i, energy, nominal_low_cycle)) {
                // Tones after a quiet leader with no opening in their crossings.
                const Opening onset = onset_opening(runs[i], nominal_low_cycle);
                ReceivedBlock found;
                double end = 0;
                changes.read(correlation, onset.tones_start + kPairLowCycles * nominal_low_cycle,
                             kOnsetSearchCycles, onset, false, found, end);
                note_whole(found);
                // A frame that holds counts here, borne out or not: the block is weighed against
                // the frames its checksum cannot tell from it once it is taken.
                if (frame_holds(found)) {
                    if (take(found)) return true;
                    i = past(i + 1, end);
                    continue;
                }
                onset_tried_until = i + kOnsetTriesSkipRuns;
            }
            ++i;
            continue;
        }
        if (opening.leader_quiet &&
            opening.tones_start - delay < leader_samples(opening.low_cycle) - nominal_low_cycle) {
            opening.leader_short = true;
            opening.leader_samples = quiet_samples_before(energy, opening.tones_start,
                                                          opening.low_cycle, opening.tone_energy);
        }
        const size_t first = i + 2;  // the sync byte's first burst
        ReceivedBlock block;
        const Reading bits =
            read_by_crossings(runs, first, opening, nominal_low_cycle, delay, block);
        size_t next = first + static_cast<size_t>(bits.count);
        const bool read_clearly =
            bits.count == kFrameBits && block.weakest_bit >= kClearCrossingsBit;
        note_whole(block);
        if (by_changes && !frame_holds(block) && !read_clearly) {
            ReceivedBlock found;
            double end = 0;
            changes.read(correlation, runs[first].start, kSyncSearchCycles, opening, true, found,
                         end);
            note_whole(found);
            if (frame_holds(found)) {
                block = found;
                next = past(first, end);
            }
        }
        if ((!straight && !frame_holds(block)) ||
            (!opening.leader_quiet &&
             (block.bytes_received < 2 || control_index(block.frame[1]) < 0))) {
            ++i;
            continue;
        }
        if (take(block)) return true;
        i = std::max(i + 1, next);
    }
    return false;
}

}  // namespace decode
