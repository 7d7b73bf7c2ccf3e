#include "decode/block_reader.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "decode/frame.h"
#include "decode/signal_format.h"

namespace decode {

// What the opening of a block tells: where its tones start, their speed and their level.
struct Opening {
    double tones_start = 0;
    double low_cycle = 0;  // samples per low cycle
    float level = 0;
    bool leader_quiet = true;   // the stretch before the tones is quiet, as a leader is
    bool leader_short = false;  // less than a full leader: cut by the start, or not quiet
    double leader_samples = 0;  // how much of it is quiet, up to its full length
    double tone_energy = 0;     // of the sync byte's bursts
};

namespace {
constexpr int kOpeningPairs = 5;  // lead-in burst and the four pairs of the sync byte
constexpr int kOpeningLowCycles = 4;
constexpr int kOpeningHighCycles = 3;
// One opening pair lasts 4 low cycles + 3 high cycles = 5.5 low cycles.
constexpr double kPairLowCycles = kOpeningLowCycles + kOpeningHighCycles / 2.0;
constexpr double kSyncLowCycles = (kOpeningPairs - 1) * kPairLowCycles;

constexpr double kMaxSpeedError = 0.15;
constexpr double kCycleTolerance = 0.75;     // on an opening burst's cycle count
constexpr double kLeadInMinLowCycles = 2.5;  // its first cycle fades in and may be lost
// The leader must be this quiet against the tones for most of its length.
constexpr double kLeaderQuietRatio = 0.35;
constexpr double kLeaderCheckedFrom = 0.65;  // of the leader, counted back from the tones
constexpr double kLeaderCheckedTo = 0.03;
constexpr int kLeaderStepFrames = 4;  // of the energy track, when measuring a short leader
// Limits on a data burst, in cycles of its own tone, and on its level against the sync byte.
constexpr double kLowMinCycles = 1.25, kLowMaxCycles = 5.5;
constexpr double kHighMinCycles = 1.75, kHighMaxCycles = 8.5;
constexpr double kLowSplitCycles = (kLowZeroCycles + kLowOneCycles) / 2.0;
constexpr double kHighSplitCycles = (kHighZeroCycles + kHighOneCycles) / 2.0;
constexpr float kMinLevelRatio = 0.3f;

double leader_samples(double low_cycle) {
    return kLeaderSamples * low_cycle / kLowCycleSamples;
}

bool near_cycles(double measured, double expected) {
    return std::abs(measured - expected) <= kCycleTolerance;
}

// Whether the stretch before the tones is quiet against the given tone energy.
bool leader_is_quiet(const EnergyTrack& energy, double tones_start, double low_cycle,
                     double tone_energy) {
    const double leader = leader_samples(low_cycle);
    const double quiet_from = tones_start - kLeaderCheckedFrom * leader;
    if (quiet_from < 0) return false;
    const double leader_energy =
        energy.mean_square(quiet_from, tones_start - kLeaderCheckedTo * leader);
    return leader_energy < kLeaderQuietRatio * kLeaderQuietRatio * tone_energy;
}

// How far back from the tones the recording stays quiet against the tone energy, in steps of
// a few energy frames, up to a full leader.
double quiet_samples_before(const EnergyTrack& energy, double tones_start, double low_cycle,
                            double tone_energy) {
    const double leader = leader_samples(low_cycle);
    const double step = kLeaderStepFrames * energy.frame_samples();
    const double limit = kLeaderQuietRatio * kLeaderQuietRatio * tone_energy;
    double from = std::floor((tones_start - kLeaderCheckedTo * leader) / step) * step;
    while (from >= step && tones_start - from < leader &&
           energy.mean_square(from - step, from) < limit)
        from -= step;
    if (from < step && energy.mean_square(0, from) < limit) from = 0;
    return std::clamp(tones_start - from, 0.0, leader);
}

// Checks the five opening pairs at runs[i] and the quiet leader before them.
bool match_opening(const std::vector<ToneRun>& runs, size_t i, const EnergyTrack& energy,
                   double nominal_low_cycle, Opening& out) {
    if (i + 2 * kOpeningPairs > runs.size()) return false;
    for (int k = 0; k < 2 * kOpeningPairs; ++k)
        if (runs[i + k].tone != (k % 2 == 0 ? Tone::kLow : Tone::kHigh)) return false;

    const size_t sync = i + 2;
    const double low_cycle =
        (runs[i + 2 * kOpeningPairs - 1].end - runs[sync].start) / kSyncLowCycles;
    if (std::abs(low_cycle / nominal_low_cycle - 1) > kMaxSpeedError) return false;
    const double high_cycle = low_cycle / 2;
    for (int pair = 0; pair < kOpeningPairs; ++pair) {
        const double low = runs[i + 2 * pair].length() / low_cycle;
        const double high = runs[i + 2 * pair + 1].length() / high_cycle;
        if (!near_cycles(high, kOpeningHighCycles)) return false;
        if (pair == 0 ? low < kLeadInMinLowCycles : !near_cycles(low, kOpeningLowCycles))
            return false;
    }

    // Where the tones start, from the settled crossings of the sync byte's low bursts (median
    // of four), which sit a known number of half cycles into each burst.
    std::array<double, kOpeningPairs - 1> starts{};
    for (int pair = 1; pair < kOpeningPairs; ++pair) {
        const ToneRun& low = runs[i + 2 * pair];
        const double into_run = low.settled > 0 ? kSettledHalfCycle * low_cycle / 2 : 0;
        const double at = low.settled > 0 ? low.settled : low.start;
        starts[pair - 1] = at - into_run - pair * kPairLowCycles * low_cycle;
    }
    std::sort(starts.begin(), starts.end());
    const double tones_start = (starts[1] + starts[2]) / 2;
    const double tone_energy = energy.mean_square(runs[sync].start, runs[sync + 7].end);

    float level = runs[sync].peak;
    for (int k = 1; k < 8; ++k) level = std::min(level, runs[sync + k].peak);
    out = {tones_start, low_cycle, level, true, false, leader_samples(low_cycle), tone_energy};
    if (!leader_is_quiet(energy, tones_start, low_cycle, tone_energy)) {
        out.leader_quiet = false;
        out.leader_short = true;
        out.leader_samples = quiet_samples_before(energy, tones_start, low_cycle, tone_energy);
    }
    return true;
}

// Whether the recording ends inside a block's opening: the runs from runs[i] to the last one
// begin the opening's pattern (each but the cut last one of its nominal length) after a quiet
// leader, and nothing follows them.
bool match_cut_opening(const std::vector<ToneRun>& runs, size_t i, const EnergyTrack& energy,
                       double nominal_low_cycle, double recording_end, Opening& out) {
    const size_t available = runs.size() - i;
    if (available < 2 || available >= 2 * kOpeningPairs) return false;
    if (recording_end - runs.back().end > nominal_low_cycle) return false;
    for (size_t k = 0; k < available; ++k) {
        const ToneRun& run = runs[i + k];
        if (run.tone != (k % 2 == 0 ? Tone::kLow : Tone::kHigh)) return false;
        if (k + 1 == available) break;  // cut by the end of the recording
        if (k % 2 == 1) {
            if (!near_cycles(run.length() / (nominal_low_cycle / 2), kOpeningHighCycles))
                return false;
        } else {
            const double low = run.length() / nominal_low_cycle;
            if (k == 0 ? low < kLeadInMinLowCycles || low > kOpeningLowCycles + 1.5
                       : !near_cycles(low, kOpeningLowCycles))
                return false;
        }
    }
    const double tones_start = runs[i].end - kOpeningLowCycles * nominal_low_cycle;
    if (!leader_is_quiet(energy, tones_start, nominal_low_cycle,
                         energy.mean_square(runs[i].start, runs.back().end)))
        return false;
    out = {tones_start,
           nominal_low_cycle,
           runs[i].peak,
           true,
           false,
           leader_samples(nominal_low_cycle),
           0};
    return true;
}

}  // namespace

BlockReader::BlockReader(double rate_hz, double delay_samples)
    : nominal_low_cycle_(kLowCycleSamples * rate_hz / kNominalRateHz),
      delay_samples_(delay_samples) {}

size_t BlockReader::read(const std::vector<ToneRun>& runs, const EnergyTrack& energy, bool final,
                         double recording_end) {
    size_t i = 0;
    while (i < runs.size()) {
        // Until the final runs the last one may still grow, so an opening waits for its ten
        // runs to be closed.
        if (!final && i + 2 * kOpeningPairs >= runs.size()) break;
        Opening opening;
        if (!match_opening(runs, i, energy, nominal_low_cycle_, opening)) {
            if (final &&
                match_cut_opening(runs, i, energy, nominal_low_cycle_, recording_end, opening)) {
                ReceivedBlock block;
                block.start_samples = start_of(opening.tones_start, opening.leader_samples);
                block.leader_samples = opening.leader_samples;
                blocks_.push_back(block);
                i = runs.size();
                break;
            }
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
        const Bits bits = read_bits(runs, first, opening, block);
        if (bits.ran_out && !final) break;  // decided once more runs are in
        // Without its leader, only a valid control byte after the opening tells a block from
        // data that happens to look like one.
        if (!opening.leader_quiet &&
            (block.bytes_received < 2 || control_index(block.frame[1]) < 0)) {
            ++i;
            continue;
        }
        blocks_.push_back(block);
        i = std::max(i + 1, first + bits.count);
    }
    return i;
}

std::vector<ReceivedBlock> BlockReader::take_blocks() {
    std::vector<ReceivedBlock> taken;
    taken.swap(blocks_);
    return taken;
}

BlockReader::Bits BlockReader::read_bits(const std::vector<ToneRun>& runs, size_t first,
                                         const Opening& opening, ReceivedBlock& block) const {
    const double origin = runs[first].start;
    double low_cycle = opening.low_cycle;
    double low_cycles_sent = 0;  // nominal length of the bits read, in low cycles
    Bits bits;
    for (; bits.count < kFrameBits; ++bits.count) {
        const int bit = bits.count;
        const size_t r = first + bit;
        if (r + 1 >= runs.size()) {
            bits.ran_out = true;
            break;
        }
        const ToneRun& run = runs[r];
        const bool low = bit % 2 == 0;
        if (run.tone != (low ? Tone::kLow : Tone::kHigh) || runs[r + 1].tone == Tone::kGap) break;
        if (run.peak < kMinLevelRatio * opening.level) break;
        bool one = false;
        if (low) {
            const double cycles = run.length() / low_cycle;
            if (cycles < kLowMinCycles || cycles > kLowMaxCycles) break;
            one = cycles > kLowSplitCycles;
            low_cycles_sent += one ? kLowOneCycles : kLowZeroCycles;
        } else {
            const double cycles = run.length() / (low_cycle / 2);
            if (cycles < kHighMinCycles || cycles > kHighMaxCycles) break;
            one = cycles > kHighSplitCycles;
            low_cycles_sent += (one ? kHighOneCycles : kHighZeroCycles) / 2.0;
        }
        if (one) block.frame[bit / 8] |= 0x80 >> (bit % 8);
        // Follow the speed over the block as a whole, byte by byte.
        if (bit % 8 == 7) low_cycle = (run.end - origin) / low_cycles_sent;
    }
    block.bytes_received = bits.count / 8;
    block.speed = low_cycle / nominal_low_cycle_;
    block.leader_short = opening.leader_short;
    block.leader_samples =
        opening.leader_short ? opening.leader_samples : leader_samples(low_cycle);
    block.start_samples = start_of(opening.tones_start, block.leader_samples);
    return bits;
}

double BlockReader::start_of(double tones_start, double leader) const {
    return std::max(0.0, tones_start - delay_samples_ - leader);
}

}  // namespace decode
