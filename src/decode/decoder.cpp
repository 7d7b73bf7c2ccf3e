#include "decode/decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

#include "decode/selector.h"
#include "decode/signal_format.h"

namespace decode {

namespace {
// Energy kept from before the first run still held: more than a leader at the slowest speed.
constexpr double kEnergyKeptNominalSamples = 2 * kLeaderSamples;
constexpr size_t kFeedPieceSamples = 8192;
// The loudest level is that of the loudest stretch this long.
constexpr double kLevelWindowS = 0.1;
constexpr double kQuietestDbfs = -120;
constexpr float kLevelLimit = 64.0f;  // clamps wild float samples, as the tracker does
// The strongest frequencies: looked for from and to these, this far apart, the few strongest
// peaks at least a tenth as strong (in power) as the strongest.
constexpr double kSpectrumFromHz = 40, kSpectrumToHz = 6000, kSpectrumStepHz = 10;
constexpr size_t kStrongestPeaks = 3;
constexpr double kPeakShare = 0.1;
// The tones' pair is looked for at these speeds, its power summed this far around each tone.
constexpr double kPairScaleFrom = 0.6, kPairScaleTo = 1.6, kPairScaleStep = 0.0025;
constexpr double kPairBandHz = 150;

// The power spectrum of a stretch (Hann window, Goertzel per frequency), from kSpectrumFromHz
// in steps of kSpectrumStepHz.
std::vector<double> spectrum_of(const std::vector<float>& samples, double rate_hz) {
    std::vector<double> power;
    const double top = std::min(kSpectrumToHz, rate_hz / 2 - kSpectrumStepHz);
    const size_t n = samples.size();
    if (n < 2) return power;
    std::vector<double> windowed(n);
    for (size_t k = 0; k < n; ++k)
        windowed[k] = (std::isfinite(samples[k]) ? samples[k] : 0) *
                      (0.5 - 0.5 * std::cos(2 * std::numbers::pi * k / (n - 1)));
    std::vector<double> coefficients;
    for (double hz = kSpectrumFromHz; hz <= top; hz += kSpectrumStepHz)
        coefficients.push_back(2 * std::cos(2 * std::numbers::pi * hz / rate_hz));
    // Eight frequencies at a time through one pass over the samples, each summed as alone.
    constexpr size_t kTogether = 8;
    power.resize(coefficients.size());
    for (size_t first = 0; first < coefficients.size(); first += kTogether) {
        const size_t count = std::min(kTogether, coefficients.size() - first);
        double c[kTogether] = {}, s1[kTogether] = {}, s2[kTogether] = {};
        std::copy_n(coefficients.begin() + static_cast<std::ptrdiff_t>(first), count, c);
        for (const double x : windowed)
            for (size_t j = 0; j < kTogether; ++j) {
                const double s0 = x + c[j] * s1[j] - s2[j];
                s2[j] = s1[j];
                s1[j] = s0;
            }
        for (size_t j = 0; j < count; ++j)
            power[first + j] = s1[j] * s1[j] + s2[j] * s2[j] - c[j] * s1[j] * s2[j];
    }
    return power;
}

// The few strongest peaks of a spectrum.
std::vector<double> strongest_frequencies(const std::vector<double>& power) {
    std::vector<std::pair<double, double>> peaks;  // power, Hz
    for (size_t k = 0; k < power.size(); ++k)
        if ((k == 0 || power[k] > power[k - 1]) &&
            (k + 1 == power.size() || power[k] >= power[k + 1]))
            peaks.push_back({power[k], kSpectrumFromHz + k * kSpectrumStepHz});
    std::sort(peaks.begin(), peaks.end(), std::greater<>());
    std::vector<double> strongest;
    for (const auto& [p, hz] : peaks)
        if (strongest.size() < kStrongestPeaks && p > 0 && p >= kPeakShare * peaks.front().first)
            strongest.push_back(hz);
    return strongest;
}

// The pair of tones an octave apart (the sign's two, scaled by some speed) that holds the most of
// a spectrum's power, and how much of it; 0 for no spectrum.
double tone_pair_scale(const std::vector<double>& power, double& share,
                       std::array<double, 2>& tone_db) {
    share = 0;
    double total = 0;
    for (const double p : power) total += p;
    if (!(total > 0)) return 0;
    // The power within kPairBandHz of `hz`: only the bins near it are looked at, from one below
    // the first that can be within it, each still checked as itself.
    const auto around = [&](double hz) {
        const double first = std::ceil((hz - kPairBandHz - kSpectrumFromHz) / kSpectrumStepHz) - 1;
        double sum = 0;
        for (size_t k = static_cast<size_t>(std::max(0.0, first)); k < power.size(); ++k) {
            const double at = kSpectrumFromHz + k * kSpectrumStepHz;
            if (at - hz > kPairBandHz) break;
            if (std::abs(at - hz) <= kPairBandHz) sum += power[k];
        }
        return sum;
    };
    double best = 0, best_scale = 0;
    for (double scale = kPairScaleFrom; scale <= kPairScaleTo; scale += kPairScaleStep) {
        const double held = around(kLowToneHz * scale) + around(2 * kLowToneHz * scale);
        if (held > best) {
            best = held;
            best_scale = scale;
        }
    }
    share = best / total;
    const double low = around(kLowToneHz * best_scale), high = around(2 * kLowToneHz * best_scale);
    tone_db = {10 * std::log10(std::max(low, 1e-30) / total),
               10 * std::log10(std::max(high, 1e-30) / total)};
    return best_scale;
}

std::string format_rate(double rate_hz) {
    char text[64];
    // A rejected rate can have hundreds of digits; snprintf then cuts the text to fit the buffer.
    std::snprintf(text, sizeof text, "%.0f Hz", rate_hz);
    return text;
}

bool rate_in_range(double rate_hz) {
    return std::isfinite(rate_hz) && rate_hz >= kMinRateHz && rate_hz <= kMaxRateHz;
}
}  // namespace

Decoder::Decoder(double rate_hz) : rate_hz_(rate_hz) {
    if (rate_in_range(rate_hz)) {
        level_window_ = static_cast<size_t>(std::max(1.0, rate_hz * kLevelWindowS));
        window_.reserve(level_window_);
        tracker_ = std::make_unique<ToneTracker>(rate_hz);
        reader_ = std::make_unique<BlockReader>(rate_hz, tracker_->delay_samples(), memory_);
    }
}

Decoder::~Decoder() = default;

void Decoder::feed(std::span<const float> samples) {
    if (!tracker_ || ended_) return;
    // In pieces, so that what the tracker holds stays a few seconds however much comes at once.
    while (!samples.empty()) {
        const size_t piece = std::min(samples.size(), kFeedPieceSamples);
        note_level(samples.first(piece));
        tracker_->feed(samples.first(piece));
        read(false);
        samples = samples.subspan(piece);
    }
}

void Decoder::read(bool final) {
    const size_t done =
        reader_->read(tracker_->runs(), tracker_->energy(), tracker_->correlation(), final,
                      static_cast<double>(tracker_->samples_seen()), tracker_->gap_before_runs());
    if (final) return;
    const auto& runs = tracker_->runs();
    // What the reader may still look back at: the leader before the first run it holds.
    double needed_from =
        done < runs.size() ? runs[done].start : static_cast<double>(tracker_->samples_seen());
    // And a block it missed, which the next block's equalizer may read.
    if (memory_.missed_at >= 0) needed_from = std::min(needed_from, memory_.missed_at);
    tracker_->forget(done, needed_from - kEnergyKeptNominalSamples * rate_hz_ / kNominalRateHz);
}

std::vector<DecodedBlock> Decoder::take_blocks() {
    std::vector<DecodedBlock> blocks;
    if (!reader_) return blocks;
    for (const ReceivedBlock& received : reader_->take_blocks()) {
        DecodedBlock block =
            check_block(received.frame, received.bytes_received, received.start_samples / rate_hz_);
        block.speed = received.speed;
        block.leader_s = received.leader_samples / rate_hz_;
        block.leader_short = received.leader_short;
        block.signal = received.signal;
        block.read_by = received.read_by;
        block.certainty = received.certainty;
        // A frame that holds is good only when the recording bears it out against every frame
        // the checksum cannot tell from it.
        ReadingFacts facts;
        facts.holds = block.status == BlockStatus::kOk;
        facts.certainty = received.certainty;
        if (facts.holds && select_reading(facts) == Choice::kDoubtful)
            block.status = BlockStatus::kDoubtful;
        blocks.push_back(block);
    }
    return blocks;
}

void Decoder::end() {
    if (!tracker_ || ended_) return;
    // The final read leaves its runs in the tracker, so a second one would give the same blocks
    // again; this flag prevents that.
    ended_ = true;
    read(true);
}

Recording Decoder::finish() {
    end();
    Recording recording;
    recording.rate_hz = rate_hz_;
    recording.problem = problem();
    recording.duration_s = duration_s();
    for (const DecodedBlock& block : take_blocks()) recording.add(block);
    recording.hearing = hearing(!recording.missing().empty());
    return recording;
}

std::string Decoder::problem() const {
    if (tracker_) return "";
    return "sample rate " + format_rate(rate_hz_) + " is outside " + format_rate(kMinRateHz) +
           " to " + format_rate(kMaxRateHz);
}

double Decoder::duration_s() const {
    return tracker_ ? static_cast<double>(tracker_->samples_seen()) / rate_hz_ : 0;
}

void Decoder::note_level(std::span<const float> samples) {
    while (!samples.empty()) {
        const size_t take = std::min(samples.size(), level_window_ - window_.size());
        const std::span<const float> part = samples.first(take);
        window_.insert(window_.end(), part.begin(), part.end());
        // Four sums, so that the loop runs at the speed of the copy; a sample that is not a
        // number counts as 0 (the comparison is false for NaN, and infinities are clamped).
        double sums[4] = {0, 0, 0, 0};
        size_t k = 0;
        for (; k + 4 <= take; k += 4)
            for (size_t lane = 0; lane < 4; ++lane) {
                const float x = std::clamp(part[k + lane], -kLevelLimit, kLevelLimit);
                sums[lane] += x == x ? static_cast<double>(x) * x : 0.0;
            }
        for (; k < take; ++k) {
            const float x = std::clamp(part[k], -kLevelLimit, kLevelLimit);
            sums[0] += x == x ? static_cast<double>(x) * x : 0.0;
        }
        window_square_ += sums[0] + sums[1] + sums[2] + sums[3];
        samples = samples.subspan(take);
        if (window_.size() < level_window_) continue;
        if (window_square_ > loudest_square_) {
            loudest_square_ = window_square_;
            loudest_.swap(window_);
        }
        window_.clear();
        window_square_ = 0;
    }
}

Hearing Decoder::hearing(bool spectrum) const {
    Hearing heard;
    if (!tracker_) return heard;
    // A recording shorter than one stretch is its own loudest stretch.
    const std::vector<float>& loudest = loudest_square_ >= 0 ? loudest_ : window_;
    const double square = loudest_square_ >= 0 ? loudest_square_ : window_square_;
    if (!loudest.empty() && square > 0)
        heard.loudest_dbfs = std::max(kQuietestDbfs, 10 * std::log10(square / loudest.size()));
    const auto tone = [&](const ToneTracker::ToneHeard& t, double& seconds, double& hz) {
        seconds = t.long_run_samples / rate_hz_;
        if (t.half_cycle_samples > 0) hz = t.half_cycles * rate_hz_ / (2 * t.half_cycle_samples);
    };
    tone(tracker_->low_heard(), heard.low_tone_s, heard.low_heard_hz);
    tone(tracker_->high_heard(), heard.high_tone_s, heard.high_heard_hz);
    if (spectrum) {
        const std::vector<double> power = spectrum_of(loudest, rate_hz_);
        heard.strongest_hz = strongest_frequencies(power);
        const double scale = tone_pair_scale(power, heard.tone_pair_share, heard.tone_pair_db);
        heard.tone_pair_hz = {kLowToneHz * scale, 2 * kLowToneHz * scale};
    }
    return heard;
}

double Decoder::tone_samples() const {
    return tracker_ ? tracker_->tone_samples() : 0;
}

Receiver::Receiver(double rate_hz, int channels, int channel)
    : channels_(std::max(1, channels)), channel_(channel), first_channel_(channel ? channel : 1) {
    // With 3 channels, channel 0 makes three decoders starting at channel 1, while channel 2 makes
    // one decoder.
    const int count = channel ? 1 : channels_;
    for (int c = 0; c < count; ++c) decoders_.push_back(std::make_unique<Decoder>(rate_hz));
}

Receiver::~Receiver() = default;

void Receiver::feed(std::span<const float> interleaved) {
    // Samples after the last whole frame are dropped, not kept for the next call: 7 stereo samples
    // give 3 frames.
    const size_t frames = interleaved.size() / channels_;
    if (channels_ == 1) {
        decoders_[0]->feed(interleaved.first(frames));
    } else {
        scratch_.resize(frames);
        for (size_t d = 0; d < decoders_.size(); ++d) {
            // For channel 2 of 3 the offset is 1, which picks samples 1, 4, 7 and so on.
            const size_t offset = static_cast<size_t>(first_channel_ - 1) + d;
            for (size_t f = 0; f < frames; ++f) scratch_[f] = interleaved[f * channels_ + offset];
            decoders_[d]->feed(scratch_);
        }
    }
    // Runs only once the decoders have had the same samples, so the lowest channel wins when
    // several find a block in one feed.
    if (channel_ == 0) settle_on_found_channel();
}

void Receiver::settle_on_found_channel() {
    for (size_t d = 0; d < decoders_.size(); ++d) {
        std::vector<DecodedBlock> found = decoders_[d]->take_blocks();
        if (found.empty()) continue;
        // The lowest channel with a block carries the signal: keep its decoder and its blocks.
        std::unique_ptr<Decoder> kept = std::move(decoders_[d]);
        // Destroys the other decoders, which is why the kept one is moved out first.
        decoders_.clear();
        decoders_.push_back(std::move(kept));
        first_channel_ += static_cast<int>(d);
        channel_ = first_channel_;
        // Taking the blocks emptied the decoder, so they wait here for the caller.
        held_ = std::move(found);
        return;
    }
}

std::vector<DecodedBlock> Receiver::take_blocks() {
    if (channel_ == 0) return {};
    // Held blocks are older than those still in the decoder and go first.
    std::vector<DecodedBlock> blocks = std::move(held_);
    held_.clear();
    for (DecodedBlock& block : decoders_.front()->take_blocks()) blocks.push_back(block);
    return blocks;
}

void Receiver::end() {
    for (auto& decoder : decoders_) decoder->end();
    if (channel_ == 0) settle_on_found_channel();
    // No channel carried a block: report on the first one.
    if (channel_ == 0) channel_ = first_channel_;
}

double Receiver::tone_samples() const {
    double most = 0;
    // Once a channel is settled only its decoder counts, so the result can drop.
    for (const auto& decoder : decoders_) most = std::max(most, decoder->tone_samples());
    return most;
}

void Receiver::describe(Recording& recording) const {
    recording.rate_hz = rate_hz();
    recording.channels = channels_;
    recording.channel = channel_ ? channel_ : first_channel_;
    recording.duration_s = duration_s();
    recording.problem = problem();
    const Decoder& decoder = *decoders_.front();
    recording.hearing = decoder.hearing(!recording.missing().empty());
}

Recording decode_samples(std::span<const float> samples, double rate_hz) {
    Decoder decoder(rate_hz);
    decoder.feed(samples);
    return decoder.finish();
}

}  // namespace decode
