#include "host/sdl/level_check.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <numbers>
#include <vector>

#include "audio_in/capture.h"
#include "data_area.h"
#include "decode/decoder.h"
#include "editor.h"
#include "host/sdl/audio_output.h"
#include "host/sdl/output_device.h"
#include "io/output.h"
#include "io/quiet_stderr.h"
#include "io/words.h"
#include "pc/pc.h"
#include "pc/sound_card.h"
#include "transfer/block_frame.h"
#include "transfer/waveform.h"

namespace host::sdl {
namespace {

constexpr unsigned kRateHz = pc::kDspPowerOnRateHz;
constexpr double kToneSeconds = 1.0;
constexpr double kGapSeconds = 0.3;
// After the last sample is taken: the device's buffer and the server's, and the input's.
constexpr double kTailSeconds = 0.6;
// The output has taken nothing for this long: it stopped.
constexpr auto kStalledAfter = std::chrono::seconds(3);
constexpr int kReadWaitMs = 10;

constexpr double kWindowSeconds = 0.02;
// Verdicts: a tone below this is too low for a sign's input (and for the receiver against
// ordinary noise); a peak above this leaves no room; samples at full scale were clipped.
constexpr double kTooLowDbfs = -30;
constexpr double kMinToneOverNoiseDb = 20;
constexpr double kTooHighPeakDbfs = -0.3;
constexpr double kFullScale = 0.999;
constexpr std::size_t kClippedSamples = 3;

constexpr double kLowToneHz = kRateHz / 16.0;  // the card's two tones: 16 and 8 samples a cycle
constexpr double kHighToneHz = kRateHz / 8.0;

double dbfs(double amplitude) {
    return amplitude > 1e-6 ? 20 * std::log10(amplitude) : -120;
}

// The amplitude of the sine at `hz` in `window` (Goertzel).
double tone_amplitude(std::span<const float> window, double hz, double rate_hz) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / rate_hz);
    double s1 = 0, s2 = 0;
    for (const float x : window) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(window.size());
}

// A tone's level: the median amplitude of the windows that hold it (those within 6 dB of its
// loudest), so that the tone's start and end and a stray peak count for nothing.
double tone_level(const std::vector<double>& amplitudes) {
    if (amplitudes.empty()) return 0;
    const double loudest = *std::max_element(amplitudes.begin(), amplitudes.end());
    std::vector<double> held;
    for (const double a : amplitudes)
        if (a >= loudest / 2) held.push_back(a);
    std::nth_element(held.begin(), held.begin() + held.size() / 2, held.end());
    return held[held.size() / 2];
}

// The card's levels: a tone from its one-cycle table for `seconds`, or silence.
void add_tone(std::vector<std::uint8_t>& levels, std::span<const std::uint8_t> cycle,
              double seconds) {
    const auto count = static_cast<std::size_t>(seconds * kRateHz);
    for (std::size_t i = 0; i < count; ++i) levels.push_back(cycle[i % cycle.size()]);
}

void add_silence(std::vector<std::uint8_t>& levels, double seconds) {
    levels.insert(levels.end(), static_cast<std::size_t>(seconds * kRateHz), pc::kSilenceLevel);
}

struct BuiltBlock {
    std::vector<std::uint8_t> samples;
    decode::FrameBytes frame{};
};

// Block 0 of a message of alternating columns, as the editor's own routines build it.
BuiltBlock build_block() {
    pc::PcConfig config;
    config.sound_card_base.reset();
    pc::Pc pc(config, pc::HostLinks{});
    DataArea& d = load_data_area(pc.memory(), kDefaultDataSegment);
    for (int column = 0; column < kColumns; ++column)
        d.CHAR_BUF[column] = column % 3 == 0 ? 0x55 : column % 3 == 1 ? 0x2A : 0x7F;
    d.INDEX = 0;
    Editor editor{pc, d, kDefaultDataSegment};
    build_frame(editor);
    BUILD_WAVEFORM(editor);
    BuiltBlock block;
    const std::uint8_t* stream =
        pc.memory().data() + pc::physical_address(kDefaultDataSegment, offsetof(DataArea, BUFFER));
    block.samples.assign(stream, stream + d.DATA_LENGTH + 2);
    std::memcpy(block.frame.data(), &d.SYNC, block.frame.size());
    return block;
}

std::string figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

void say(const std::string& message) {
    std::cerr << "quelm: --check-level: " << message << "\n";
}

}  // namespace

const char* verdict_text(LevelVerdict verdict) {
    switch (verdict) {
        case LevelVerdict::kTooLow:
            return "too low";
        case LevelVerdict::kGood:
            return "good";
        case LevelVerdict::kTooHigh:
            return "too high";
        case LevelVerdict::kClipped:
            return "clipped";
    }
    return "";
}

LevelFigures measure_level(std::span<const float> samples, double rate_hz) {
    LevelFigures figures;
    const auto window =
        std::max<std::size_t>(16, static_cast<std::size_t>(kWindowSeconds * rate_hz));
    std::vector<double> low, high, rms;
    for (std::size_t at = 0; at + window <= samples.size(); at += window) {
        const std::span<const float> part = samples.subspan(at, window);
        const double a_low = tone_amplitude(part, kLowToneHz, rate_hz);
        const double a_high = tone_amplitude(part, kHighToneHz, rate_hz);
        (a_low >= a_high ? low : high).push_back(std::max(a_low, a_high));
        // Less the window's mean: a constant offset is no noise (a sign's input is AC-coupled).
        double sum = 0, square = 0;
        for (const float x : part) {
            sum += x;
            square += static_cast<double>(x) * x;
        }
        const double n = static_cast<double>(window), mean = sum / n;
        rms.push_back(std::sqrt(std::max(0.0, square / n - mean * mean)));
    }
    figures.low_dbfs = dbfs(tone_level(low));
    figures.high_dbfs = dbfs(tone_level(high));
    double peak = 0;
    for (const float x : samples) {
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
        if (std::fabs(x) >= kFullScale) ++figures.clipped;
    }
    figures.peak_dbfs = dbfs(peak);
    if (!rms.empty()) {
        // The quiet tenth of the windows: the gaps around the tones.
        std::nth_element(rms.begin(), rms.begin() + rms.size() / 10, rms.end());
        figures.noise_dbfs = dbfs(rms[rms.size() / 10] * std::numbers::sqrt2);
    }
    return figures;
}

LevelVerdict judge_level(const LevelFigures& f) {
    if (f.clipped >= kClippedSamples) return LevelVerdict::kClipped;
    if (f.peak_dbfs > kTooHighPeakDbfs) return LevelVerdict::kTooHigh;
    const double quieter = std::min(f.low_dbfs, f.high_dbfs);
    if (quieter < kTooLowDbfs || quieter - f.noise_dbfs < kMinToneOverNoiseDb)
        return LevelVerdict::kTooLow;
    return LevelVerdict::kGood;
}

int check_level(const Options& options) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const std::string& source = *options.check_level_source;
    std::string error;
    prefer_server_output(options.output_device.value_or(""));
    // The input first: opening a sound server's own source name starts SDL's audio afresh.
    const std::unique_ptr<audio_in::Capture> capture = audio_in::Capture::open(source, error);
    if (!capture) {
        say(error + " (quelm --list-devices lists the inputs)");
        return 2;
    }
    const playback::OutputChoice choice = output_choice(options);
    AudioOutput output(choice);
    if (!output.open(kRateHz, error)) {
        say("no sound output: " + error);
        return 2;
    }
    const std::string output_name = choice.device.empty() ? "the default output" : choice.device;
    std::cout << "level check: " << output_name << " at " << figure(choice.level_db)
              << " dB, heard on " << io::escaped_text(source) << "\n"
              << std::flush;

    // The low tone, the high tone, then one block, each with quiet around it.
    std::vector<std::uint8_t> levels;
    add_silence(levels, kGapSeconds);
    add_tone(levels, LOW_F, kToneSeconds);
    add_silence(levels, kGapSeconds);
    add_tone(levels, HIGH_F, kToneSeconds);
    add_silence(levels, kGapSeconds);
    const std::size_t block_at = levels.size();
    const BuiltBlock block = build_block();
    levels.insert(levels.end(), block.samples.begin(), block.samples.end());
    add_silence(levels, kGapSeconds);

    const int channels = capture->channels();
    std::vector<float> heard, chunk(static_cast<std::size_t>(channels) * 4096);
    const auto read_input = [&] {
        const std::size_t frames = capture->read(chunk, kReadWaitMs);
        for (std::size_t i = 0; i < frames; ++i)
            heard.push_back(chunk[i * static_cast<std::size_t>(channels)]);
    };
    const std::uint64_t first = output.queue(levels, 1);
    const std::uint64_t end = first + levels.size();
    std::uint64_t last_taken = output.taken();
    auto last_moved = std::chrono::steady_clock::now();
    while (output.taken() < end) {
        read_input();
        if (output.lost()) {
            say("the sound output went away during the check");
            return 1;
        }
        if (const std::uint64_t taken = output.taken(); taken != last_taken) {
            last_taken = taken;
            last_moved = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - last_moved > kStalledAfter) {
            say("the sound output stopped taking samples");
            return 1;
        }
    }
    output.ramp_to_silence();
    const auto tail_end = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(kTailSeconds * 1000));
    while (std::chrono::steady_clock::now() < tail_end) read_input();
    output.close();

    // The tones are what the input heard before the block: measure up to where the block's
    // leader would start if the input were late by the whole tail.
    const double rate = capture->rate_hz();
    const auto tones_end = std::min(
        heard.size(), static_cast<std::size_t>(
                          (static_cast<double>(block_at) / kRateHz + kTailSeconds / 2) * rate));
    const LevelFigures figures = measure_level(std::span(heard).first(tones_end), rate);
    const LevelVerdict verdict = judge_level(figures);
    std::cout << "low tone " << figure(kLowToneHz) << " Hz: " << figure(figures.low_dbfs)
              << " dBFS\n"
              << "high tone " << figure(kHighToneHz) << " Hz: " << figure(figures.high_dbfs)
              << " dBFS\n"
              << "peak: " << figure(figures.peak_dbfs) << " dBFS, " << figures.clipped
              << " samples clipped\n"
              << "noise: " << figure(figures.noise_dbfs) << " dBFS\n"
              << "level: " << verdict_text(verdict);
    switch (verdict) {
        case LevelVerdict::kTooLow:
            std::cout << " (raise the input's gain or the output's volume"
                      << (choice.level_db < 0 ? ", or --level towards 0" : "") << ")";
            break;
        case LevelVerdict::kTooHigh:
        case LevelVerdict::kClipped:
            std::cout << " (lower --level, e.g. --level " << figure(choice.level_db - 6)
                      << ", or the input's gain)";
            break;
        case LevelVerdict::kGood:
            break;
    }
    std::cout << "\n";

    decode::Decoder decoder(rate);
    decoder.feed(heard);
    const decode::Recording recording = decoder.finish();
    bool received = false;
    for (const decode::DecodedBlock& got : recording.blocks) {
        if (got.index != 0) continue;
        received = got.status == decode::BlockStatus::kOk && got.frame == block.frame;
        std::cout << "block 0: " << decode::status_text(got.status)
                  << (received ? ", received as sent" : ", not as sent");
        if (got.signal.measured)
            std::cout << ", level " << figure(got.signal.level_dbfs) << " dBFS, SNR "
                      << figure(got.signal.snr_db) << " dB";
        std::cout << "\n";
        break;
    }
    if (std::none_of(recording.blocks.begin(), recording.blocks.end(),
                     [](const decode::DecodedBlock& b) { return b.index == 0; }))
        std::cout << "block 0: not received\n";
    std::cout << std::flush;
    return verdict == LevelVerdict::kGood && received ? 0 : 1;
}

}  // namespace host::sdl
