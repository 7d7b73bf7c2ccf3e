/*
 * Reads a block through successive equalizing filters, stopping at the first output that
 * read_region accepts. A failed attempt may still leave a full reading, whose bits then train the
 * next filter. The caller's last_filter is both the first filter tried and the prior for training,
 * and is replaced only on success.
 */
#include "decode/equalized_reading.h"

#include "decode/region_reading.h"

namespace decode {

namespace {
// How many times the whole block's filter is trained on a reading of the block.
constexpr int kWholeBlockTrainings = 2;
}  // namespace

Region equalized_region(const Equalized& equalized, double tones_start) {
    Region region;
    region.first = equalized.first;
    region.step = equalized.step;
    region.tones_start = tones_start;
    region.heard.assign(equalized.samples.begin(), equalized.samples.end());
    return region;
}

bool read_equalized(const ToneCorrelation& correlation, double rate_hz, double tones_start,
                    const std::optional<ReceivedBlock>& tentative,
                    std::optional<EqualizerFilter>& last_filter, ReceivedBlock& block) {
    // The block read from the stretch equalized; else `whole` is its reading of all 24 bytes
    // that failed, if any.
    const auto read = [&](const Equalized& equalized, std::optional<ReceivedBlock>& whole) {
        // Without this, a full reading left by an earlier attempt could pass for this one's.
        whole.reset();
        if (!read_region(equalized_region(equalized, tones_start), rate_hz, ReadBy::kEqualized,
                         block, &whole))
            return false;
        // After training along the block this is still the whole block's filter, not a piece's.
        last_filter = equalized.filter;
        return true;
    };
    std::optional<ReceivedBlock> reading = tentative, whole;
    Equalized equalized;
    if (last_filter && equalize_with(correlation, *last_filter, tones_start, rate_hz, equalized)) {
        if (read(equalized, whole)) return true;
        if (!reading) reading = whole;
    }
    if (!reading) return false;
    const EqualizerFilter* prior = last_filter ? &*last_filter : nullptr;
    for (int training = 0; training < kWholeBlockTrainings; ++training) {
        // Training along the block begins with this same solve, so failure here rules that out
        // too.
        if (!equalize_block(correlation, *reading, rate_hz, Training::kWholeBlock, prior,
                            equalized))
            return false;
        if (read(equalized, whole)) return true;
        // An unchanged frame would only supply the same bits again.
        if (!whole || whole->frame == reading->frame) break;
        reading = whole;
    }
    return equalize_block(correlation, *reading, rate_hz, Training::kAlongBlock, prior,
                          equalized) &&
           read(equalized, whole);
}

}  // namespace decode
