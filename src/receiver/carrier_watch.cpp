/*
 * Turns a running count of tone samples into one line when a carrier starts and one when it ends.
 * Time is counted in frames read, not by a clock. add reports changes only, and finish closes a
 * carrier that is still on.
 */
#include "receiver/carrier_watch.h"

#include <algorithm>

#include "decode/report.h"
#include "receiver/level.h"

namespace receiver {

std::string CarrierWatch::add(std::span<const float> interleaved, size_t frames,
                              double tone_samples, bool json) {
    const double level = level_dbfs(sum_of_squares(interleaved), interleaved.size());
    const double before = frames_;
    frames_ += static_cast<double>(frames);
    // The count runs from the start of listening, so its growth belongs to this read: of 4800
    // frames, at least 1440 must be tone.
    const bool tones =
        tone_samples - last_tone_samples_ >= kTonesHeardShare * static_cast<double>(frames);
    last_tone_samples_ = std::max(last_tone_samples_, tone_samples);
    if (tones) last_heard_ = frames_;
    if (!on_ && tones) {
        on_ = true;
        const double at = before / rate_hz_;
        return json ? decode::json_carrier_line(true, at, level)
                    : decode::text_carrier(true, at, level);
    }
    // The end is reported late but dated to the last read with tones, and a shorter gap leaves the
    // carrier on.
    if (on_ && (frames_ - last_heard_) / rate_hz_ >= kCarrierGoneS) {
        on_ = false;
        const double at = last_heard_ / rate_hz_;
        return json ? decode::json_carrier_line(false, at, level)
                    : decode::text_carrier(false, at, level);
    }
    return "";
}

std::string CarrierWatch::finish(bool json) {
    if (!on_) return "";
    on_ = false;
    const double at = last_heard_ / rate_hz_;
    return json ? decode::json_carrier_line(false, at, 0) : decode::text_carrier(false, at, 0);
}

}  // namespace receiver
