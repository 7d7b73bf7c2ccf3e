/*
 * Condenses samples into columns of equal length. feed gathers the envelope from every sample of
 * the traced channel and the spectrum from averaged groups of them; each full hop goes through
 * take_column, which computes the bins, to push, which merges columns as the recording grows. All
 * state carries over between calls, so a recording can be fed in pieces. Blocks are kept apart
 * from the columns, in seconds, so merging does not touch them.
 */
#include "plot/signal_trace.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "decode/signal_format.h"

namespace plot {

namespace {

// The spectrum is taken at no more than this rate: samples above it are averaged in groups.
constexpr double kMostAnalysisRateHz = 12000;

// A bit pair's bursts, in samples at the nominal rate: the low tone for its first bit, then the
// high tone for its second, their cycles by the bits.
int pair_samples(unsigned pair) {
    return ((pair & 2) ? decode::kLowOneCycles : decode::kLowZeroCycles) *
               decode::kLowCycleSamples +
           ((pair & 1) ? decode::kHighOneCycles : decode::kHighZeroCycles) *
               decode::kHighCycleSamples;
}

// Sums all but the peak, which is a maximum; divide then turns the sums into means and leaves the
// peak alone. Power is averaged as power, not in decibels.
void add_into(TraceColumn& sum, const TraceColumn& column) {
    sum.peak = std::max(sum.peak, column.peak);
    sum.mean_square += column.mean_square;
    for (int k = 0; k < kSpectrumBins; ++k) sum.power[k] += column.power[k];
}

void divide(TraceColumn& column, float count) {
    column.mean_square /= count;
    for (float& p : column.power) p /= count;
}

}  // namespace

SignalTrace::SignalTrace(double rate_hz) : rate_hz_(rate_hz) {
    // At 48000 Hz four samples make one analysis sample, which gives 12000 Hz, a hop of 120 and a
    // window of 240.
    decimation_ = std::max(1, static_cast<int>(rate_hz / kMostAnalysisRateHz));
    analysis_rate_hz_ = rate_hz / decimation_;
    hop_ = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::lround(analysis_rate_hz_ * kFirstColumnS)));
    const std::size_t n = 2 * hop_;
    window_.resize(n);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n));
        sum += window_[i];
    }
    // A sine of amplitude 1 at a bin's centre comes out of the window with a magnitude of about
    // half the window's sum; dividing by its square brings that power to 1.
    window_gain_ = static_cast<float>(sum / 2);
    // Bins at or above half the analysis rate stay empty.
    for (int k = 0; k < kSpectrumBins && (k + 0.5) * kBinHz < analysis_rate_hz_ / 2; ++k)
        coefficients_.push_back(static_cast<float>(
            2 * std::cos(2 * std::numbers::pi * (k + 0.5) * kBinHz / analysis_rate_hz_)));
    recent_.assign(n, 0.0f);
    windowed_.assign(n, 0.0f);
}

void SignalTrace::feed(std::span<const float> interleaved, int channels, int channel) {
    const auto step = static_cast<std::size_t>(std::max(1, channels));
    // Starts at the traced channel and skips the others, so each call has to begin at a frame's
    // first channel.
    for (std::size_t i = static_cast<std::size_t>(channel); i < interleaved.size(); i += step) {
        // A NaN or infinity counts as silence; otherwise it would spoil the column's sums and
        // every later mean they are merged into.
        const float x = std::isfinite(interleaved[i]) ? interleaved[i] : 0.0f;
        ++samples_;
        current_.peak = std::max(current_.peak, std::fabs(x));
        current_.mean_square += x * x;
        ++current_samples_;
        decimated_sum_ += x;
        if (++decimated_count_ < decimation_) continue;
        // `recent_` is a ring: the newest sample replaces the oldest.
        recent_[oldest_] = decimated_sum_ / static_cast<float>(decimated_count_);
        oldest_ = (oldest_ + 1) % recent_.size();
        decimated_sum_ = 0;
        decimated_count_ = 0;
        if (++in_hop_ == hop_) take_column();
    }
}

void SignalTrace::take_column() {
    in_hop_ = 0;
    // The envelope covers this hop alone, while the spectrum below also covers the hop before it.
    // For the first column that earlier half is the ring's initial zeros.
    TraceColumn column = current_;
    column.mean_square /= static_cast<float>(std::max<std::size_t>(1, current_samples_));
    current_ = {};
    current_samples_ = 0;
    const std::size_t n = recent_.size();
    // oldest_ is where the next sample will go, so reading from there puts the ring in order of
    // time, as the window requires.
    for (std::size_t i = 0; i < n; ++i) windowed_[i] = recent_[(oldest_ + i) % n] * window_[i];
    // At low rates there are fewer coefficients than bins, 80 of 120 at 4000 Hz; the remaining
    // bins keep a power of 0.
    for (std::size_t k = 0; k < coefficients_.size(); ++k) {
        const float c = coefficients_[k];
        float s1 = 0, s2 = 0;
        for (const float x : windowed_) {
            const float s0 = x + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The squared magnitude from the filter's last two states. Rounding can take it slightly
        // below zero, hence the max below.
        const float power = s1 * s1 + s2 * s2 - c * s1 * s2;
        column.power[k] = std::max(0.0f, power) / (window_gain_ * window_gain_);
    }
    push(column);
}

void SignalTrace::push(const TraceColumn& column) {
    add_into(pending_, column);
    if (++pending_count_ < merge_) return;
    divide(pending_, static_cast<float>(pending_count_));
    columns_.push_back(pending_);
    pending_ = {};
    pending_count_ = 0;
    // The halving comes straight after a column is stored, when pending_ is empty, so no column
    // mixes two lengths. The first one comes after 4096 columns of 0.01 s, about 41 s, and leaves
    // 2048 of 0.02 s.
    if (columns_.size() < kMostColumns) return;
    // Full: every two columns become one, and each column from now on spans twice as long.
    for (std::size_t i = 0; i < columns_.size() / 2; ++i) {
        TraceColumn merged = columns_[2 * i];
        add_into(merged, columns_[2 * i + 1]);
        divide(merged, 2);
        merged.peak = std::max(columns_[2 * i].peak, columns_[2 * i + 1].peak);
        columns_[i] = merged;
    }
    columns_.resize(columns_.size() / 2);
    merge_ *= 2;
    column_s_ *= 2;
}

void SignalTrace::add_block(const decode::DecodedBlock& block) {
    TracedBlock traced;
    traced.start_s = block.start_s;
    int nominal = 0;
    // Only the bytes received count, so a block that broke off ends where its tones did; with
    // none, it ends with its leader.
    for (int byte = 0; byte < std::min(block.bytes_received, decode::kFrameBytes); ++byte)
        for (int place = 0; place < 4; ++place)  // the pairs of a byte from the top
            nominal += pair_samples(block.frame[byte] >> (6 - 2 * place) & 3u);
    // speed stretches the nominal duration: at 1.02 the tones last 2% longer. A speed that is not
    // positive counts as 1.
    traced.end_s = block.start_s + block.leader_s +
                   nominal / decode::kNominalRateHz * (block.speed > 0 ? block.speed : 1);
    traced.index = block.index;
    traced.look = block.status == decode::BlockStatus::kOk         ? BlockLook::kGood
                  : block.status == decode::BlockStatus::kDoubtful ? BlockLook::kDoubtful
                                                                   : BlockLook::kLost;
    traced.snr_measured = block.signal.measured;
    traced.snr_db = block.signal.snr_db;
    blocks_.push_back(traced);
}

}  // namespace plot
