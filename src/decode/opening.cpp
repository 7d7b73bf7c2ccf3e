#include "decode/opening.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "decode/signal_format.h"

namespace decode {

namespace {

constexpr double kMaxSpeedError = 0.15;
constexpr double kCycleTolerance = 0.75;      // on an opening burst's cycle count
constexpr double kBentCycleTolerance = 1.25;  // on a bent opening's low bursts (high: twice)
constexpr double kLeadInMinLowCycles = 2.5;   // its first cycle fades in and may be lost
// The leader must be this quiet against the tones for most of its length.
constexpr double kLeaderQuietRatio = 0.35;
constexpr double kLeaderCheckedFrom = 0.65;  // of the leader, counted back from the tones
constexpr double kLeaderCheckedTo = 0.03;
constexpr int kLeaderStepFrames = 4;      // of the energy track, when measuring a short leader
constexpr double kOnsetPeakShare = 0.1;   // of the tones' peak squared
constexpr float kOnsetLeastPeak = 1e-4f;  // -80 dBFS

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

}  // namespace

double leader_samples(double low_cycle) {
    return kLeaderSamples * low_cycle / kLowCycleSamples;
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

// Checks the five opening pairs at runs[i] and the quiet leader before them. A bent opening is
// one whose crossings an audio path has moved, one tone's against the other's (a speech codec
// does), so that its bursts are off their lengths while each pair keeps its own; it counts only
// after a quiet leader.
bool match_opening(const std::vector<ToneRun>& runs, size_t i, const EnergyTrack& energy,
                   double nominal_low_cycle, bool bent, Opening& out) {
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
        if (bent) {
            if (std::abs(high - kOpeningHighCycles) > kBentCycleTolerance * 2) return false;
            if (pair > 0 && (std::abs(low - kOpeningLowCycles) > kBentCycleTolerance ||
                             std::abs(low + high / 2 - kPairLowCycles) > kCycleTolerance))
                return false;
            continue;
        }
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
        if (bent) return false;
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

double onset_known_at(const ToneRun& run, double nominal_low_cycle) {
    return run.start + kSyncLowCycles * nominal_low_cycle;
}

// Whether runs[i] is the first tone after a quiet leader: loud against the energy of the tones
// after it, after a gap and a quiet stretch.
bool starts_after_leader(const std::vector<ToneRun>& runs, size_t i, const EnergyTrack& energy,
                         double nominal_low_cycle, bool gap_before_runs) {
    const ToneRun& run = runs[i];
    const bool after_gap = i > 0 ? runs[i - 1].tone == Tone::kGap : gap_before_runs;
    if (run.tone == Tone::kGap || !after_gap) return false;
    const double tone_energy =
        energy.mean_square(run.start, onset_known_at(run, nominal_low_cycle));
    // Loud against the tones that follow, not a crossing of noise in the leader, and louder than
    // the dither of a 16-bit recording's quiet stretches.
    return run.peak > kOnsetLeastPeak && tone_energy > 0 &&
           run.peak * run.peak > kOnsetPeakShare * 2 * tone_energy &&
           leader_is_quiet(energy, run.start, nominal_low_cycle, tone_energy);
}

Opening onset_opening(const ToneRun& run, double nominal_low_cycle) {
    Opening onset;
    onset.tones_start = run.start;
    onset.low_cycle = nominal_low_cycle;
    onset.level = run.peak;
    onset.leader_samples = leader_samples(nominal_low_cycle);
    return onset;
}

}  // namespace decode
