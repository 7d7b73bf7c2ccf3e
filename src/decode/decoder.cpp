#include "decode/decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "decode/signal_format.h"

namespace decode {

namespace {
// Energy kept from before the first run still held: more than a leader at the slowest speed.
constexpr double kEnergyKeptNominalSamples = 2 * kLeaderSamples;
constexpr size_t kFeedPieceSamples = 8192;

std::string format_rate(double rate_hz) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f Hz", rate_hz);
    return text;
}

bool rate_in_range(double rate_hz) {
    return std::isfinite(rate_hz) && rate_hz >= kMinRateHz && rate_hz <= kMaxRateHz;
}
}  // namespace

Decoder::Decoder(double rate_hz) : rate_hz_(rate_hz) {
    if (rate_in_range(rate_hz)) {
        tracker_ = std::make_unique<ToneTracker>(rate_hz);
        reader_ = std::make_unique<BlockReader>(rate_hz, tracker_->delay_samples(),
                                                tracker_->noise_bandwidth_hz());
    }
}

Decoder::~Decoder() = default;

void Decoder::feed(std::span<const float> samples) {
    if (!tracker_ || ended_) return;
    // In pieces, so that what the tracker holds stays a few seconds however much comes at once.
    while (!samples.empty()) {
        const size_t piece = std::min(samples.size(), kFeedPieceSamples);
        tracker_->feed(samples.first(piece));
        read(false);
        samples = samples.subspan(piece);
    }
}

void Decoder::read(bool final) {
    const size_t done = reader_->read(tracker_->runs(), tracker_->energy(),
                                      tracker_->correlation(), final,
                                      static_cast<double>(tracker_->samples_seen()));
    if (final) return;
    const auto& runs = tracker_->runs();
    // What the reader may still look back at: the leader before the first run it holds.
    const double needed_from =
        done < runs.size() ? runs[done].start : static_cast<double>(tracker_->samples_seen());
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
        blocks.push_back(block);
    }
    return blocks;
}

void Decoder::end() {
    if (!tracker_ || ended_) return;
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

double Decoder::tone_samples() const {
    return tracker_ ? tracker_->tone_samples() : 0;
}

Receiver::Receiver(double rate_hz, int channels, int channel)
    : channels_(std::max(1, channels)), channel_(channel), first_channel_(channel ? channel : 1) {
    const int count = channel ? 1 : channels_;
    for (int c = 0; c < count; ++c) decoders_.push_back(std::make_unique<Decoder>(rate_hz));
}

Receiver::~Receiver() = default;

void Receiver::feed(std::span<const float> interleaved) {
    const size_t frames = interleaved.size() / channels_;
    if (channels_ == 1) {
        decoders_[0]->feed(interleaved.first(frames));
    } else {
        scratch_.resize(frames);
        for (size_t d = 0; d < decoders_.size(); ++d) {
            const size_t offset = static_cast<size_t>(first_channel_ - 1) + d;
            for (size_t f = 0; f < frames; ++f) scratch_[f] = interleaved[f * channels_ + offset];
            decoders_[d]->feed(scratch_);
        }
    }
    if (channel_ == 0) settle_on_found_channel();
}

void Receiver::settle_on_found_channel() {
    for (size_t d = 0; d < decoders_.size(); ++d) {
        std::vector<DecodedBlock> found = decoders_[d]->take_blocks();
        if (found.empty()) continue;
        // The lowest channel with a block carries the signal: keep its decoder and its blocks.
        std::unique_ptr<Decoder> kept = std::move(decoders_[d]);
        decoders_.clear();
        decoders_.push_back(std::move(kept));
        first_channel_ += static_cast<int>(d);
        channel_ = first_channel_;
        held_ = std::move(found);
        return;
    }
}

std::vector<DecodedBlock> Receiver::take_blocks() {
    if (channel_ == 0) return {};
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
    for (const auto& decoder : decoders_) most = std::max(most, decoder->tone_samples());
    return most;
}

void Receiver::describe(Recording& recording) const {
    recording.rate_hz = rate_hz();
    recording.channels = channels_;
    recording.channel = channel_ ? channel_ : first_channel_;
    recording.duration_s = duration_s();
    recording.problem = problem();
}

Recording decode_samples(std::span<const float> samples, double rate_hz) {
    Decoder decoder(rate_hz);
    decoder.feed(samples);
    return decoder.finish();
}

}  // namespace decode
