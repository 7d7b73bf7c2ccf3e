// The one rule for which reading of a block counts, and whether it counts as good or doubtful.
// A block is read first by its zero crossings, then by the steps of the tones' complex
// amplitudes, then again less the echoes each reading explains: many readings, of which one may
// hold (its sync byte, a valid control byte, its checksum) by chance.
#pragma once

namespace decode {

struct ReadingFacts {
    bool holds = false;        // its frame holds
    bool first = true;         // the first reading of its kind, before any echo was taken off
    bool agrees = false;       // another reading that held gave the same frame
    bool others_held = false;  // another reading held with a frame of its own
    // How much better its frame explains the recording than the frames its checksum cannot tell
    // from it (see frame_certainty); NaN when it could not be weighed.
    double certainty = 1e300;
};

enum class Choice {
    kNotCounted,  // the block is not read from it
    kGood,
    kDoubtful,  // it counts, but the recording does not bear its frame out: shown, not good
};

// A reading counts when its frame holds and either another reading gave the same frame, or it
// is the first reading and no other held at all; a reading that counts is good when its
// certainty is at least kDoubtfulBelow.
Choice select_reading(const ReadingFacts& facts);

}  // namespace decode
