/*
 * Turns two recordings into numbers that say how one differs from the other. read_samples loads a
 * sound file, tone_stretches finds where tones sound, and analyse_loopback runs both recordings
 * through the decoder and the stretch finder and compares the results stretch by stretch. Only
 * differences against the reference are reported for the leader, gaps and lost samples, so
 * detection bias common to both cancels out. report_lines then writes the finished report as text.
 * The functions share no state beyond the structures passed between them.
 */
#include "support/loopback_analysis.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "decode/decoder.h"

namespace testing_support {
namespace {

// A tone, not a level or a step between levels: the signal's total variation over a short
// window (one cycle of the low tone varies by about 120,000 in 16-bit units).
constexpr double kActivityWindowSeconds = 0.002;
// A single step from zero to full scale adds at most 32768 to the variation, so it stays below
// this limit, while the low tone exceeds it about three times over.
constexpr long kToneVariation = 40000;
constexpr double kSameStretchWithinSeconds = 0.1;  // closer: one block's, split by a gap
constexpr double kShortestStretchSeconds = 0.02;
// The zero-run check starts this far before block 0's first tone: its leader, less what a
// device may take to start.
constexpr double kLeaderAllowedSeconds = 0.175;
constexpr int kRestLimit = 16;                     // |sample| at rest, allowing for rounding
constexpr double kRestCheckedAfterSeconds = 0.05;  // after the last tone, for rest_level

// Times before the start give 0 and times past the end give the sample count, so the result works
// as a loop bound but may not be a valid index. Clamping comes before the cast because a negative
// double has no defined unsigned value.
std::size_t index_at(const Samples& samples, double time_s) {
    const double index = std::round(std::max(0.0, time_s) * samples.rate_hz);
    return std::min(samples.values.size(), static_cast<std::size_t>(index));
}

decode::Recording decode(const Samples& samples) {
    std::vector<float> values(samples.values.size());
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just below 1.
    std::transform(samples.values.begin(), samples.values.end(), values.begin(),
                   [](std::int16_t v) { return v / 32768.0f; });
    return decode::decode_samples(values, samples.rate_hz);
}

// How long the level in front of the stretch starting at `start_s` holds the recording's first
// level (the leader's: the card plays the leader before anything else).
double leader_before_s(const Samples& samples, double start_s, int level) {
    // The tolerance is half the level but at least 64: a level of 20000 accepts samples from 10000
    // to 30000, one of 100 accepts 36 to 164. The recording is measured against the reference's
    // level, so its volume may differ within this range.
    const int tolerance = std::max(64, std::abs(level) / 2);
    std::size_t i = index_at(samples, start_s);
    const std::size_t end = i;
    while (i > 0 && std::abs(samples.values[i - 1] - level) <= tolerance) --i;
    // Gives 0 when the sample just before the stretch is already off the level.
    return (end - i) / samples.rate_hz;
}

struct ZeroRuns {
    int count = 0;
    double longest_s = 0;
    double total_s = 0;
};

// Counts the runs between the two times. A run crossing either end counts only with its part
// inside, and a range that is empty or reversed gives no runs.
ZeroRuns zero_runs(const Samples& samples, double from_s, double to_s) {
    ZeroRuns runs;
    const std::size_t end = index_at(samples, to_s);
    // Rounded up to whole samples: at 44100 Hz, 22.05 becomes 23, so ordinary zero crossings of a
    // tone are not counted.
    const auto limit = static_cast<std::size_t>(std::ceil(kZeroRunLimitSeconds * samples.rate_hz));
    for (std::size_t i = index_at(samples, from_s); i < end;) {
        std::size_t j = i;
        while (j < end && samples.values[j] == 0) ++j;
        if (j - i >= limit) {
            const double length_s = (j - i) / samples.rate_hz;
            ++runs.count;
            runs.longest_s = std::max(runs.longest_s, length_s);
            runs.total_s += length_s;
        }
        // Sample j is nonzero or lies at the end, so the search can resume one past it.
        i = j + 1;
    }
    return runs;
}

}  // namespace

// On a failed open `samples` stays untouched; otherwise its old contents are replaced.
bool read_samples(const std::filesystem::path& path, Samples& samples, std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // With no handle to ask, libsndfile reports the error of the last failed open through a
        // null argument.
        error = path.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    // Frames are interleaved, so the buffer needs one value per channel for each frame.
    std::vector<short> frames(static_cast<std::size_t>(info.frames) * info.channels);
    const sf_count_t read = sf_readf_short(file, frames.data(), info.frames);
    sf_close(file);
    samples.rate_hz = info.samplerate;
    samples.values.clear();
    // Goes by the number of frames really read, which may be below the header's count. Stepping by
    // the channel count keeps the first channel: values 0, 2, 4 of a stereo file.
    for (sf_count_t i = 0; i < read; ++i) samples.values.push_back(frames[i * info.channels]);
    return true;
}

// Slides a window over the signal, keeping the sum of the absolute differences between
// neighbouring samples. A stretch opens when the sum rises above kToneVariation and its end
// follows the last sample at which it is still above.
std::vector<ToneStretch> tone_stretches(const Samples& samples) {
    std::vector<ToneStretch> stretches;
    const auto& x = samples.values;
    const auto window = std::max<std::size_t>(
        1, static_cast<std::size_t>(kActivityWindowSeconds * samples.rate_hz));
    long variation = 0;  // over the window ending at n
    bool active = false;
    for (std::size_t n = 1; n < x.size(); ++n) {
        variation += std::abs(x[n] - x[n - 1]);
        // Takes out the difference that has just left the window, so the sum covers exactly
        // `window` differences without being added up afresh.
        if (n > window) variation -= std::abs(x[n - window] - x[n - window - 1]);
        const bool tone = variation > kToneVariation;
        const double time_s = (n - window / 2) / samples.rate_hz;  // the window's centre
        if (tone && !active) {
            // A tone that returns soon after the last end continues that stretch: a dropout of 30
            // ms splits nothing, while a pause of 150 ms starts a new one.
            if (!stretches.empty() && time_s - stretches.back().end_s < kSameStretchWithinSeconds) {
                stretches.back().end_s = time_s;
            } else {
                stretches.push_back({time_s, time_s});
            }
        }
        if (tone) stretches.back().end_s = time_s;
        active = tone;
    }
    // Short stretches go only after merging, so pieces of a broken block are joined before their
    // length is judged.
    std::erase_if(stretches, [](const ToneStretch& s) {
        return s.end_s - s.start_s < kShortestStretchSeconds;
    });
    return stretches;
}

LoopbackReport analyse_loopback(const Samples& recording, const Samples& reference) {
    LoopbackReport report;
    const decode::Recording heard = decode(recording), played = decode(reference);
    report.reference_blocks =
        played.complete() ? 12 : 12 - static_cast<int>(played.missing().size());
    report.blocks_good = 12 - static_cast<int>(heard.missing().size());
    // sign() is asked only when all blocks of both are there; two incomplete recordings never
    // count as the same.
    report.same_sign = heard.complete() && played.complete() && heard.sign() == played.sign();

    const std::vector<ToneStretch> rec = tone_stretches(recording), ref = tone_stretches(reference);
    // Without tones there is nothing to measure from: the block counts stand, and the remaining
    // measurements keep their defaults.
    if (rec.empty() || ref.empty() || reference.values.empty()) {
        report.error = "no tones in the " + std::string(rec.empty() ? "recording" : "reference");
        return report;
    }
    const int level = reference.values.front();  // the leader's
    const double ref_leader_s = leader_before_s(reference, ref.front().start_s, level);
    const double rec_leader_s = leader_before_s(recording, rec.front().start_s, level);
    // Both measured the same way; the reference's leader is whole by definition.
    const double whole_leader_s = static_cast<double>(decode::kLeaderSamples) / reference.rate_hz;
    // If the recording holds the level 30 ms less than the reference does, the result is the whole
    // leader less 30 ms.
    report.leader_ms = 1000 * (rec_leader_s - ref_leader_s + whole_leader_s);

    const ZeroRuns inside =
        zero_runs(recording, rec.front().start_s - kLeaderAllowedSeconds, rec.back().end_s);
    report.zero_runs = inside.count;
    report.zero_longest_ms = 1000 * inside.longest_s;
    report.zero_total_ms = 1000 * inside.total_s;
    report.transfer_s = rec.back().end_s - rec.front().start_s + rec_leader_s;
    report.reference_s = ref.back().end_s - ref.front().start_s + ref_leader_s;

    // Stretches are paired by index, so unequal counts leave lost_samples and the gaps at their
    // defaults. The resting checks below still run.
    if (rec.size() != ref.size()) {
        report.error = "the recording has " + std::to_string(rec.size()) +
                       " stretches of tones, the reference " + std::to_string(ref.size());
    } else {
        double lost_s = whole_leader_s - report.leader_ms / 1000;
        for (std::size_t i = 0; i < rec.size(); ++i) {
            const double zeros_s = zero_runs(recording, rec[i].start_s, rec[i].end_s).total_s;
            // Inserted zeros lengthen a stretch without carrying card samples, so they are taken
            // off first. A reference stretch of 1.000 s heard as 1.010 s with 0.015 s of zeros
            // lost 0.005 s, or 220.5 samples at 44100 Hz.
            lost_s += (ref[i].end_s - ref[i].start_s) - (rec[i].end_s - rec[i].start_s - zeros_s);
            if (i == 0) continue;
            const double gap_ms =
                1000 * ((rec[i].start_s - rec[i - 1].end_s) - (ref[i].start_s - ref[i - 1].end_s));
            report.gaps_ms.push_back(gap_ms);
            // A spacing of 250 ms against 200 ms gives a gap of 50. Shorter spacing gives a
            // negative entry in the list but never lowers this maximum below 0.
            report.longest_gap_ms = std::max(report.longest_gap_ms, gap_ms);
        }
        report.lost_samples = lost_s * reference.rate_hz;
    }

    std::size_t last_unsettled = index_at(recording, rec.back().end_s);
    // Scans to the very end, so one late sample above the limit moves the settling time out to
    // itself.
    for (std::size_t i = last_unsettled; i < recording.values.size(); ++i) {
        if (std::abs(recording.values[i]) > kRestLimit) last_unsettled = i;
    }
    report.unsettled_after_ms = 1000 * (last_unsettled / recording.rate_hz - rec.back().end_s);
    // Stays 0 when the recording ends before this point.
    for (std::size_t i = index_at(recording, rec.back().end_s + kRestCheckedAfterSeconds);
         i < recording.values.size(); ++i)
        report.rest_level = std::max(report.rest_level, std::abs(int{recording.values[i]}));
    return report;
}

std::string report_lines(const LoopbackReport& report) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "blocks-good %d\nreference-blocks %d\nsame-sign %s\nleader-ms %.1f\n"
                  "zero-runs %d\nzero-longest-ms %.2f\nzero-total-ms %.2f\nlost-samples %.0f\n"
                  "transfer-s %.3f\nreference-s %.3f\nlongest-gap-ms %.2f\n"
                  "unsettled-after-ms %.1f\nrest-level %d\n",
                  report.blocks_good, report.reference_blocks, report.same_sign ? "yes" : "no",
                  report.leader_ms, report.zero_runs, report.zero_longest_ms, report.zero_total_ms,
                  report.lost_samples, report.transfer_s, report.reference_s, report.longest_gap_ms,
                  report.unsettled_after_ms, report.rest_level);
    // Copied out now because the loop below reuses the buffer for each gap.
    std::string lines = text;
    lines += "gaps-ms";
    for (double gap : report.gaps_ms) {
        std::snprintf(text, sizeof text, " %.2f", gap);
        lines += text;
    }
    lines += "\n";
    // The gaps line appears even with no gaps, this one only when there is an error.
    if (!report.error.empty()) lines += "problem " + report.error + "\n";
    return lines;
}

}  // namespace testing_support
