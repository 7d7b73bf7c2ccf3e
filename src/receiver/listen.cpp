#include "receiver/listen.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "decode/recording.h"
#include "decode/report.h"
#include "io/words.h"
#include "receiver/exit_status.h"
#include "receiver/report.h"
#include "receiver/say.h"
#ifdef QUELM_HAVE_CAPTURE
#include "audio_in/audio_file.h"
#include "audio_in/capture.h"
#include "receiver/carrier_watch.h"
#include "receiver/level_meter.h"
#endif

namespace receiver {

#ifdef QUELM_HAVE_CAPTURE

namespace {
constexpr int kReadWaitMs = 20;
}  // namespace

int list_devices() {
    std::string error;
    const std::vector<audio_in::InputDevice> devices = audio_in::capture_devices(error);
    if (!error.empty()) {
        say(error);
        return kExitBadInput;
    }
    if (devices.empty()) {
        say("no audio input found: connect a microphone or a line input, or start a sound "
            "server (PulseAudio or PipeWire), whose monitors record what an output plays");
        return kExitBadInput;
    }
    // One input a line: the name, then (tab-separated) the description; --device takes either.
    Report out;
    for (const audio_in::InputDevice& device : devices) {
        std::string line = io::escaped_text(device.name);
        if (!device.description.empty()) line += "\t" + io::escaped_text(device.description);
        if (device.monitor) line += " (what this output plays)";
        out.write(line + "\n");
    }
    return out.finish(kExitComplete);
}

// Decodes an audio input live until the last block, Ctrl+C or the end of the input.
int listen(const Options& options, const Outputs& save) {
    std::string error;
    const std::unique_ptr<audio_in::Capture> capture =
        audio_in::Capture::open(options.device, error);
    if (!capture) {
        say(error);
        return kExitBadInput;
    }
    if (options.channel > capture->channels()) {
        say("there is no channel " + std::to_string(options.channel) + ": the input has " +
            std::to_string(capture->channels()));
        return kExitBadInput;
    }
    const std::string name = options.device.empty() ? "default input" : options.device;
    decode::Receiver decoder(capture->rate_hz(), capture->channels(), options.channel);
    decode::Recording recording;
    decoder.describe(recording);
    Report out;
    if (!options.json) out.write(decode::text_header(name, recording));
    LevelMeter meter(capture->rate_hz());
    CarrierWatch carrier(capture->rate_hz());
    std::vector<float> buffer(static_cast<size_t>(capture->rate_hz() * kMeterEveryS) *
                              static_cast<size_t>(capture->channels()));
    bool last_seen = false;
    const auto take = [&] {
        for (const decode::DecodedBlock& block : decoder.take_blocks()) {
            meter.clear();
            recording.add(block);
            recording.drop_blocks();
            out.write(options.json ? decode::json_block_line(block) : decode::text_block(block));
            last_seen = last_seen || block.last;
        }
    };
    while (!audio_in::reading_stopped() && !last_seen) {
        const size_t frames = capture->read(buffer, kReadWaitMs);
        if (frames == 0) continue;
        const auto samples =
            std::span(buffer).first(frames * static_cast<size_t>(capture->channels()));
        decoder.feed(samples);
        if (const std::string line =
                carrier.add(samples, frames, decoder.tone_samples(), options.json);
            !line.empty()) {
            meter.clear();
            out.write(line);
        }
        take();
        if (!last_seen) meter.add(samples, frames, decoder.tone_samples());
    }
    decoder.end();
    take();
    meter.clear();
    out.write(carrier.finish(options.json));
    decoder.describe(recording);
    out.write(options.json ? decode::json_summary_line(name, recording)
                           : decode::text_summary(name, recording));
    return out.finish(exit_status(save, recording));
}

#else

int list_devices() {
    say("this build has no audio input support (it was built without SDL2)");
    return kExitBadInput;
}

int listen(const Options&, const Outputs&) {
    return list_devices();
}

#endif

}  // namespace receiver
