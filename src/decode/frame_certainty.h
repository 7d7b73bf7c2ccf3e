// Whether a block's recording bears out the frame read from it against the frames that its
// checksum cannot tell from it. The frame as read is sounded again as the sender sounds it and
// timed again by the recording's drift against it; the audio path from that to the recording is
// fitted by least squares (a filter of a few tens of ms: the loudspeaker, the room's first
// reflections, the microphone), and any strong echo later than that is fitted and taken off.
// Each other frame is sounded through the same path: those that differ in two bits in one place
// of two bytes (which the XOR checksum does not see), those that differ by two or three swaps
// of two bits of one tone (which keep every later burst in time: four or six bits that the
// checksum does not see either), and the frame that ends a pair earlier (a reading that slipped
// by a pair and held by chance). How much worse each explains the recording, in standard
// deviations of what the path leaves unexplained (weighed after the filter that makes that
// white), is how sure the reading is against it.
#pragma once

#include "decode/reading.h"
#include "decode/tone_correlation.h"

namespace decode {

// The least, over the frames nearest the block's that its checksum also passes, of how much
// worse each explains the recording (see above); large for a clean reading, near or below 0 for
// one the recording does not tell from another. The frame that ends a pair earlier counts
// kDoubtfulBelow more: it differs in one burst at the block's end, where the reverberation of
// the whole block lingers, and the frame read need only explain the recording better. Infinite
// when the block was not read whole or its samples are no longer held; NaN when the path could
// not be fitted.
double frame_certainty(const ToneCorrelation& correlation, const ReceivedBlock& block,
                       double rate_hz);

// How far the recording must reach (in its samples) for the block to be weighed whole: a little
// past its closing burst. A live input's block waits for it.
double weighing_reaches(const ReceivedBlock& block, double rate_hz);

// Below this certainty a frame that holds is doubtful: another frame that the checksum passes
// explains the recording nearly as well. (Of 3,000 recordings through harsh rooms, every block
// read right is above 3.1, most above 6; every one read wrong, below 0.1.)
inline constexpr double kDoubtfulBelow = 3.0;

}  // namespace decode
