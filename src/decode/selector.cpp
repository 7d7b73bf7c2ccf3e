/*
 * Sorts a reading by its facts alone, keeping no state between calls.
 */
#include "decode/selector.h"

#include "decode/frame_certainty.h"

namespace decode {

Choice select_reading(const ReadingFacts& facts) {
    if (!facts.holds) return Choice::kNotCounted;
    if (!facts.agrees && !(facts.first && !facts.others_held)) return Choice::kNotCounted;
    // A NaN certainty fails this comparison, so it comes out doubtful.
    return facts.certainty >= kDoubtfulBelow ? Choice::kGood : Choice::kDoubtful;
}

}  // namespace decode
