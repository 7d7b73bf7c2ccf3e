// Whether a block's recording bears out the frame read from it against every frame that its
// checksum cannot tell from it. The frame as read is sounded again as the sender sounds it, the
// audio path from that to the recording is fitted by least squares (a filter of a few tens of
// ms: the loudspeaker, the room's first reflections, the microphone), and each frame that
// differs from it in two bits in one place of two bytes (which the XOR checksum does not see)
// is sounded through the same path. How much worse it explains the recording, in standard
// deviations of what the path leaves unexplained, is how sure the reading is against it.
#pragma once

#include "decode/reading.h"
#include "decode/tone_correlation.h"

namespace decode {

// The least, over the frames nearest the block's that its checksum also passes, of how much
// worse each explains the recording (see above); large for a clean reading, near or below 0 for
// one the recording does not tell from another. Infinite when the block was not read whole or
// its samples are no longer held; NaN when the path could not be fitted.
double frame_certainty(const ToneCorrelation& correlation, const ReceivedBlock& block,
                       double rate_hz);

// Below this certainty a frame that holds is doubtful: another frame that the checksum passes
// explains the recording nearly as well. (Every good block of the receiver's tables of rooms,
// echoes and codecs is above 5.8, of the echo sweep at 90 % above 3.9.)
inline constexpr double kDoubtfulBelow = 3.0;

}  // namespace decode
