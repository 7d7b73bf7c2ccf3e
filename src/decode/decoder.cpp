#include "decode/decoder.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "decode/block_reader.h"

namespace decode {

namespace {
std::string format_rate(double rate_hz) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f Hz", rate_hz);
    return text;
}
}  // namespace

Decoder::Decoder(double rate_hz) : rate_hz_(rate_hz) {
    if (std::isfinite(rate_hz) && rate_hz >= kMinRateHz && rate_hz <= kMaxRateHz)
        tracker_ = std::make_unique<ToneTracker>(rate_hz);
}

Decoder::~Decoder() = default;

void Decoder::feed(std::span<const float> samples) {
    if (tracker_) tracker_->feed(samples);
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
    for (const ReceivedBlock& received :
         read_blocks(tracker_->runs(), tracker_->energy(), rate_hz_, tracker_->delay_samples(),
                     static_cast<double>(tracker_->samples_seen()))) {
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
