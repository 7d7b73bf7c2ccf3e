// The opening of a block: its quiet leader, then five pairs of 4 low and 3 high cycles (the
// lead-in burst and the sync byte 0xAA). Where the tones start, their speed and level, and
// whether the leader before them was quiet, from the runs of tone the tracker found.
#pragma once

#include <cstddef>
#include <vector>

#include "decode/tone_runs.h"

namespace decode {

inline constexpr int kOpeningPairs = 5;  // lead-in burst and the four pairs of the sync byte
inline constexpr int kOpeningLowCycles = 4;
inline constexpr int kOpeningHighCycles = 3;
// One opening pair lasts 4 low cycles + 3 high cycles = 5.5 low cycles.
inline constexpr double kPairLowCycles = kOpeningLowCycles + kOpeningHighCycles / 2.0;
inline constexpr double kSyncLowCycles = (kOpeningPairs - 1) * kPairLowCycles;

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

// A full leader's length, in samples, at this many samples a low cycle.
double leader_samples(double low_cycle);

// How far back from the tones the recording stays quiet against the tone energy, in steps of
// a few energy frames, up to a full leader.
double quiet_samples_before(const EnergyTrack& energy, double tones_start, double low_cycle,
                            double tone_energy);

// Checks the five opening pairs at runs[i] and the quiet leader before them. A bent opening is
// one whose crossings an audio path has moved, one tone's against the other's (a speech codec
// does), so that its bursts are off their lengths while each pair keeps its own; it counts only
// after a quiet leader.
bool match_opening(const std::vector<ToneRun>& runs, size_t i, const EnergyTrack& energy,
                   double nominal_low_cycle, bool bent, Opening& out);

// Whether the recording ends inside a block's opening: the runs from runs[i] to the last one
// begin the opening's pattern (each but the cut last one of its nominal length) after a quiet
// leader, and nothing follows them.
bool match_cut_opening(const std::vector<ToneRun>& runs, size_t i, const EnergyTrack& energy,
                       double nominal_low_cycle, double recording_end, Opening& out);

// Whether runs[i] is the first tone after a quiet leader. `gap_before_runs` tells whether the run
// before runs[0] was a gap, where a stream has let the runs before go.
bool starts_after_leader(const std::vector<ToneRun>& runs, size_t i, const EnergyTrack& energy,
                         double nominal_low_cycle, bool gap_before_runs = true);
// Where the energy must reach (in samples) for starts_after_leader to tell for `run`.
double onset_known_at(const ToneRun& run, double nominal_low_cycle);
// The opening taken for tones that start after a quiet leader at `run` where the crossings show
// no opening: at the nominal speed, behind a whole leader.
Opening onset_opening(const ToneRun& run, double nominal_low_cycle);

}  // namespace decode
