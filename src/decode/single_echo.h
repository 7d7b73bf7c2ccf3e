// The recording less a block's single strongest echo, by the echo's inverse filter
// y(t) = r(t) - g y(t - d): the stretch around the block, the echo that best explains it, and the
// stretch less that echo, for a block that no other reading gives.
#pragma once

#include <limits>

#include "decode/reading.h"
#include "decode/region_reading.h"
#include "decode/tone_correlation.h"

namespace decode {

// The recording around a block whose tones start at tones_start: from before its leader to the
// end of the longest block's longest echo. Sets ran_out when that is not all in yet (with final,
// the recording's end closes it). With `until`, the region ends there if that is sooner.
bool echo_region(const ToneCorrelation& correlation, double rate_hz, double tones_start, bool final,
                 bool& ran_out, Region& out,
                 double until = std::numeric_limits<double>::infinity());

// The echo's delay from the block's own low tone, and its gain, as the one whose inverse filter
// leaves least; false when no echo worth taking off is heard.
bool estimate_single_echo(const ToneCorrelation& correlation, double rate_hz, const Region& region,
                          SingleEcho& echo);

// The region less the echo.
void take_off_echo(const Region& region, const SingleEcho& echo, Region& less);

}  // namespace decode
