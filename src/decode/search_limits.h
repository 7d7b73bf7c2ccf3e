// Limits the stages of the block reader share: how far a block's sync byte is looked for, and the
// range and steps of the search for an echo.
#pragma once

#include <cstddef>

namespace decode {

// The sync byte is looked for this far either side of where the crossings put it, in low cycles.
inline constexpr double kSyncSearchCycles = 1.0;
// Tones after a quiet leader with no opening in their crossings: how far from the first crossing
// the sync byte is looked for, and how many runs on the next try may start.
inline constexpr double kOnsetSearchCycles = 3.0;
inline constexpr size_t kOnsetTriesSkipRuns = 16;
// A burst is read clearly by its crossings this far from the length between its two values (a
// clean block's least sure is about 0.93).
inline constexpr double kClearCrossingsBit = 0.5;
// An echo is looked for from this delay (in low cycles) to this one (in seconds), first in coarse
// steps and then in fine ones (in low cycles).
inline constexpr double kEchoShortestCycles = 2.0;
inline constexpr double kEchoLongestS = 0.11;
inline constexpr double kEchoCoarseStepCycles = 0.25;
inline constexpr double kEchoFineStepCycles = 0.015625;

}  // namespace decode
