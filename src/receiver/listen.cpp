#include "receiver/listen.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "decode/decoder.h"
#include "decode/recording.h"
#include "decode/report.h"
#include "io/words.h"
#include "plot/signal_trace.h"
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

using SteadyClock = std::chrono::steady_clock;

constexpr int kReadWaitMs = 20;
// An input that gives nothing for this long has stalled, and is said to have; one that stays
// stalled this much longer ends the listening (without --wait-for-input), as one gone at once.
constexpr auto kStall = std::chrono::milliseconds(500);
constexpr auto kStallEnds = std::chrono::seconds(2);
// How often an input gone is opened again, with --wait-for-input.
constexpr auto kReopenEvery = std::chrono::seconds(1);

std::string at_seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

// How the input has fared: whether it stalled or went away, and since when.
class InputWatch {
  public:
    InputWatch(const Options& options, decode::Recording& recording)
        : options_(options), recording_(recording) {}

    // The input gave sound again at `heard_s` seconds of input: a stall or a loss is over.
    void flowing(double heard_s) {
        if (!trouble_) return;
        const double gap_s = std::chrono::duration<double>(SteadyClock::now() - since_).count();
        say("the audio input is back after " + at_seconds(gap_s) + " without sound");
        recording_.damage.push_back({heard_s, gap_s, trouble_words()});
        trouble_ = kNone;
    }
    // The input is open but gives nothing: returns whether the listening ends.
    bool stalled(double heard_s) {
        if (trouble_ == kNone) {
            trouble_ = kStalled;
            since_ = SteadyClock::now() - kStall;
            at_s_ = heard_s;
            say("the audio input stalled at " + at_seconds(heard_s) +
                ": no sound has come from it for half a second (is its sound server stopped?)" +
                (options_.wait_for_input ? "; waiting for it" : ""));
        }
        if (options_.wait_for_input || SteadyClock::now() - since_ < kStall + kStallEnds)
            return false;
        lost("stalled at " + at_seconds(at_s_) + " and gave no sound since");
        return true;
    }
    // The audio system lost the input: returns whether the listening ends.
    bool gone(double heard_s) {
        if (trouble_ != kGone) {
            if (trouble_ == kNone) at_s_ = heard_s, since_ = SteadyClock::now();
            trouble_ = kGone;
            say("the audio input went away at " + at_seconds(heard_s) +
                " (its sound server ended, or the device was unplugged)" +
                (options_.wait_for_input ? "; waiting for it to come back" : ""));
        }
        if (options_.wait_for_input) return false;
        lost("went away at " + at_seconds(at_s_));
        return true;
    }
    // Whether the input has stalled or gone and is not back.
    bool troubled() const { return trouble_ != kNone; }
    // The listening ends: an input still in trouble is the reason nothing more came.
    void finish() {
        if (trouble_ == kNone || !recording_.input_lost.empty()) return;
        lost(std::string(trouble_ == kStalled ? "stalled at " : "went away at ") +
             at_seconds(at_s_) +
             (trouble_ == kStalled ? " and gave no sound since" : " and did not come back"));
    }

  private:
    enum Trouble { kNone, kStalled, kGone };

    std::string trouble_words() const {
        return trouble_ == kStalled ? "the audio input stalled" : "the audio input went away";
    }
    void lost(const std::string& how) {
        recording_.damage.push_back({at_s_, -1, trouble_words()});
        recording_.input_lost = "the audio input " + how;
        trouble_ = kNone;
    }

    const Options& options_;
    decode::Recording& recording_;
    Trouble trouble_ = kNone;
    SteadyClock::time_point since_;
    double at_s_ = 0;
};

}  // namespace

int list_devices() {
    const io::Result<std::vector<audio_in::InputDevice>> listed = audio_in::capture_devices();
    if (!listed) {
        say(listed.error());
        return kExitBadInput;
    }
    const std::vector<audio_in::InputDevice>& devices = *listed;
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
    io::Result<std::unique_ptr<audio_in::Capture>> opened = audio_in::Capture::open(options.device);
    if (!opened) {
        say(opened.error());
        return kExitBadInput;
    }
    std::unique_ptr<audio_in::Capture> capture = std::move(*opened);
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
    Outputs outputs = save;
    std::optional<plot::SignalTrace> trace;
    if (save.plot) {
        trace.emplace(capture->rate_hz());
        outputs.trace = &*trace;
    }
    InputWatch watch(options, recording);
    const double rate_hz = capture->rate_hz();
    const int channels = capture->channels();
    double heard_s = 0;  // input read so far
    SteadyClock::time_point reopen_at;
    const auto take = [&] {
        for (const decode::DecodedBlock& block : decoder.take_blocks()) {
            meter.clear();
            recording.add(block);
            recording.drop_blocks();
            if (trace) trace->add_block(block);
            out.write(options.json ? decode::json_block_line(block) : decode::text_block(block));
            last_seen = last_seen || block.last;
        }
    };
    while (!audio_in::reading_stopped() && !last_seen) {
        if (!capture) {  // gone: opened again now and then, until it is back
            if (SteadyClock::now() < reopen_at) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kReadWaitMs));
                continue;
            }
            reopen_at = SteadyClock::now() + kReopenEvery;
            audio_in::Capture::restart_audio();
            io::Result<std::unique_ptr<audio_in::Capture>> again =
                audio_in::Capture::open(options.device);
            if (again) capture = std::move(*again);
            if (capture && (capture->rate_hz() != rate_hz || capture->channels() != channels)) {
                say("the audio input came back at another rate or with other channels: "
                    "listening ends");
                capture.reset();
                break;
            }
            continue;
        }
        const size_t frames = capture->read(buffer, kReadWaitMs);
        if (frames == 0) {
            const audio_in::InputState state = capture->state(kStall);
            if (state != audio_in::InputState::kFlowing) meter.clear();
            if (state == audio_in::InputState::kGone) {
                if (watch.gone(heard_s)) break;
                capture.reset();
                reopen_at = SteadyClock::now() + kReopenEvery;
            } else if (state == audio_in::InputState::kStalled && watch.stalled(heard_s)) {
                break;
            }
            continue;
        }
        watch.flowing(heard_s);
        heard_s += static_cast<double>(frames) / rate_hz;
        const auto samples = std::span(buffer).first(frames * static_cast<size_t>(channels));
        if (trace) trace->feed(samples, channels, std::max(0, options.channel - 1));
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
    // A device on a stopped sound server is not closed: closing it would wait for the server.
    if (capture && (watch.troubled() || !recording.input_lost.empty()))
        static_cast<void>(capture.release());
    watch.finish();
    decoder.end();
    take();
    meter.clear();
    out.write(carrier.finish(options.json));
    decoder.describe(recording);
    out.write(options.json ? decode::json_summary_line(name, recording)
                           : decode::text_summary(name, recording));
    return out.finish(exit_status(outputs, recording));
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
