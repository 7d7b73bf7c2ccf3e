#include "decode/decoder.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "decode/signal_format.h"

namespace decode {

namespace {
std::string format_rate(double rate_hz) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f Hz", rate_hz);
    return text;
}
}  // namespace

namespace {
// How many runs to gather before the reader goes over them and the tracker lets go of the
// ones it is done with: a few seconds of tones.
constexpr size_t kRunsPerRead = 1024;
// Energy kept from before the first run still held: more than a leader at the slowest speed.
constexpr double kEnergyKeptNominalSamples = 2 * kLeaderSamples;
}  // namespace

Decoder::Decoder(double rate_hz) : rate_hz_(rate_hz) {
    if (std::isfinite(rate_hz) && rate_hz >= kMinRateHz && rate_hz <= kMaxRateHz) {
        tracker_ = std::make_unique<ToneTracker>(rate_hz);
        reader_ = std::make_unique<BlockReader>(rate_hz, tracker_->delay_samples());
    }
}

Decoder::~Decoder() = default;

void Decoder::feed(std::span<const float> samples) {
    if (!tracker_) return;
    tracker_->feed(samples);
    if (tracker_->runs().size() < kRunsPerRead) return;
    const size_t done = reader_->read(tracker_->runs(), tracker_->energy(), false, 0);
    if (done == 0) return;
    const double kept_from =
        tracker_->runs()[done].start - kEnergyKeptNominalSamples * rate_hz_ / kNominalRateHz;
    tracker_->forget(done, kept_from);
}

Recording Decoder::finish() {
    Recording recording;
    recording.rate_hz = rate_hz_;
    if (!tracker_) {
        recording.problem = "sample rate " + format_rate(rate_hz_) + " is outside " +
                            format_rate(kMinRateHz) + " to " + format_rate(kMaxRateHz);
        return recording;
    }
    recording.duration_s = static_cast<double>(tracker_->samples_seen()) / rate_hz_;
    reader_->read(tracker_->runs(), tracker_->energy(), true,
                  static_cast<double>(tracker_->samples_seen()));
    for (const ReceivedBlock& received : reader_->blocks()) {
        DecodedBlock block =
            check_block(received.frame, received.bytes_received, received.start_samples / rate_hz_);
        block.speed = received.speed;
        recording.blocks.push_back(block);
    }
    return recording;
}

Recording decode_samples(std::span<const float> samples, double rate_hz) {
    Decoder decoder(rate_hz);
    decoder.feed(samples);
    return decoder.finish();
}

}  // namespace decode
