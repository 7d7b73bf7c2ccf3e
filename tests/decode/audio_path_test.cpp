// Transfers through what a real audio path does to them, from the test transmitter and from
// the editor itself: each case must still give exactly the message's columns, all twelve
// checksums good.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <sstream>
#include <thread>

#include "audio_in/audio_file.h"
#include "decode/decoder.h"
#include "decode/recordings.h"
#include "support/programs.h"
#include "support/test_files.h"

namespace {

using testing_support::quoted;

// Picks the recording a test starts from. The suites below take it as a parameter, so the same
// damage is tried on the test transmitter's signal and on the editor's.
enum class From { kTransmitter, kEditor };

const recordings::Source& source_of(From from) {
    return from == From::kTransmitter ? recordings::synthesized() : recordings::from_editor();
}

std::string from_name(From from) {
    return from == From::kTransmitter ? "Transmitter" : "Editor";
}

// Skips the test when the source recording cannot be made on this machine.
#define REQUIRE_SOURCE(source)                                                   \
    do {                                                                         \
        if (!(source).unavailable.empty()) GTEST_SKIP() << (source).unavailable; \
    } while (0)

#define REQUIRE_SOX()                                                             \
    do {                                                                          \
        if (!testing_support::have_sox()) GTEST_SKIP() << "sox is not installed"; \
    } while (0)

// sox -D SOURCE [output options] OUT [effects]
std::string through_sox(const recordings::Source& source, const std::string& out_name,
                        const std::string& options, const std::string& effects) {
    const std::string out = recordings::scratch_path(out_name);
    const auto result = testing_support::run_command("sox -q -D " + quoted(source.wav) + " " +
                                                     options + " " + quoted(out) + " " + effects);
    EXPECT_EQ(result.status, 0) << result.err;
    return out;
}

// The ASSERT leaves this helper and not the test that called it, so a caller that loops over
// several files goes on to the next one after a failure.
void expect_message(const std::string& file, const synth::Message& expected) {
    const audio_in::FileDecode result = audio_in::decode_file(file);
    ASSERT_TRUE(result.ok()) << result.error;
    const decode::Recording& recording = result.recording;
    EXPECT_TRUE(recording.complete());
    EXPECT_EQ(recording.sign(), expected);
    // complete() and sign() say that something is wrong; this loop says where, giving the start
    // time and status of each block that is not good.
    for (const decode::DecodedBlock& block : recording.blocks)
        EXPECT_EQ(block.status, decode::BlockStatus::kOk)
            << "block at " << block.start_s << " s: " << decode::status_text(block.status);
}

struct SoxCase {
    const char* name;
    const char* extension;
    const char* options;
    const char* effects;
};

const SoxCase kSoxCases[] = {
    {"Rate8000Pcm16", "wav", "-b 16", "rate 8000"},
    {"Rate22050", "wav", "-r 22050", ""},
    {"Rate44100Pcm16", "wav", "-b 16", "rate 44100"},
    {"Rate48000Float", "wav", "-e floating-point -b 32", "rate 48000"},
    {"Rate96000Pcm24", "wav", "-b 24", "rate 96000"},
    {"Flac24Bit48000", "flac", "-b 24", "rate 48000"},
    {"OggVorbis44100", "ogg", "", "rate 44100"},
    {"Pcm32", "wav", "-e signed-integer -b 32", ""},
    {"Gain005Pcm16", "wav", "-b 16", "vol 0.05"},
    {"Gain005Kept8Bit", "wav", "", "vol 0.05"},
    {"Gain05", "wav", "-b 16", "vol 0.5"},
    {"DcOffset", "wav", "-b 16", "vol 0.7 dcshift 0.25"},
    {"InvertedPolarity", "wav", "-b 16", "vol -1"},
    {"AcCoupling20Hz", "wav", "-b 16", "vol 0.8 highpass -1 20"},
    {"SpeedPlus2Percent", "wav", "-b 16", "speed 1.02 rate 44100"},
    {"SpeedMinus2Percent", "wav", "-b 16", "speed 0.98 rate 44100"},
    {"SilenceAround", "wav", "", "pad 1 1"},
    {"StereoSignalOnFirstChannel", "wav", "-c 2", "remix 1 0"},
    {"AllAtOnce", "wav", "-b 16", "vol -0.3 dcshift 0.1 highpass -1 20 speed 0.98 rate 48000"},
};

// The parameter pairs a source with one row of the table.
class SoxPath : public testing::TestWithParam<std::tuple<From, SoxCase>> {};

TEST_P(SoxPath, DecodesTheMessage) {
    const auto& [from, c] = GetParam();
    const recordings::Source& source = source_of(from);
    REQUIRE_SOURCE(source);
    REQUIRE_SOX();
    // Source and case are both in the name, so no two parameters write to the same file. The
    // extension is also what tells sox which container to write.
    const std::string out_name = from_name(from) + c.name + "." + c.extension;
    expect_message(through_sox(source, out_name, c.options, c.effects), source.expected);
}

// Combine crosses the two sources with the 19 rows, giving 38 tests.
INSTANTIATE_TEST_SUITE_P(Cases, SoxPath,
                         testing::Combine(testing::Values(From::kTransmitter, From::kEditor),
                                          testing::ValuesIn(kSoxCases)),
                         [](const auto& info) {
                             // These strings become part of test names, which must be unique and
                             // may hold only letters, digits and underscores; a new row's name has
                             // to keep to that.
                             return from_name(std::get<0>(info.param)) +
                                    std::get<1>(info.param).name;
                         });

// Gaussian white noise at the given signal-to-noise ratio, the signal's power taken over the
// whole recording.
std::vector<float> with_noise(std::vector<float> samples, double snr_db, unsigned seed) {
    // The mean is taken off before the power is summed, so a constant offset in the recording does
    // not count as signal and raise the noise.
    double mean = 0, power = 0;
    for (float s : samples) mean += s;
    mean /= samples.size();
    for (float s : samples) power += (s - mean) * (s - mean);
    power /= samples.size();
    std::mt19937 random(seed);
    // The noise's deviation is the root of its power: at 20 dB the power is divided by 10^2 = 100,
    // so the deviation is a tenth of the signal's RMS value. The fixed seed makes the sequence
    // repeatable.
    std::normal_distribution<float> noise(0, std::sqrt(power / std::pow(10, snr_db / 10)));
    // The sum can pass full scale, so it is clipped to the range that the PCM formats can hold.
    for (float& s : samples) s = std::clamp(s + noise(random), -1.0f, 1.0f);
    return samples;
}

class NoisyPath : public testing::TestWithParam<From> {};

TEST_P(NoisyPath, WhiteNoiseAt20DbSnr) {
    const recordings::Source& source = source_of(GetParam());
    REQUIRE_SOURCE(source);
    int rate_hz = 0;
    const std::vector<float> samples = synth::read_audio(source.wav, &rate_hz);
    // Three fixed noise sequences, so that a pass does not hang on one lucky draw. The seed is in
    // the file name too.
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::string out = recordings::scratch_path(from_name(GetParam()) + "noise" +
                                                         std::to_string(seed) + ".wav");
        ASSERT_TRUE(synth::write_wav(out, with_noise(samples, 20, seed), rate_hz,
                                     SF_FORMAT_WAV | SF_FORMAT_FLOAT));
        expect_message(out, source.expected);
    }
}

TEST_P(NoisyPath, ResampledTo48kHz16BitWithNoiseAt20DbSnr) {
    const recordings::Source& source = source_of(GetParam());
    REQUIRE_SOURCE(source);
    REQUIRE_SOX();
    int rate_hz = 0;
    // The noise is added after resampling, so it is not filtered by sox and spreads over the whole
    // band up to 24 kHz.
    const std::vector<float> samples = synth::read_audio(
        through_sox(source, from_name(GetParam()) + "48k.wav", "-b 16", "vol 0.9 rate 48000"),
        &rate_hz);
    ASSERT_EQ(rate_hz, 48000);
    const std::string out = recordings::scratch_path(from_name(GetParam()) + "48k_noise.wav");
    ASSERT_TRUE(synth::write_wav(out, with_noise(samples, 20, 7), rate_hz,
                                 SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    expect_message(out, source.expected);
}

TEST_P(NoisyPath, MainsHumAroundAndUnderTheSignal) {
    const recordings::Source& source = source_of(GetParam());
    REQUIRE_SOURCE(source);
    int rate_hz = 0;
    const std::vector<float> samples = synth::read_audio(source.wav, &rate_hz);
    // The phase comes from the running sample number n, which the three loops below share. The hum
    // therefore keeps its phase across the joins, and just its amplitude changes.
    const auto hum = [&](size_t n, double amplitude) {
        return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 50.0 * n / rate_hz));
    };
    std::vector<float> hummed;
    size_t n = 0;
    // One second of hum alone at 0.3 goes before the signal and another after it, louder than the
    // 0.1 under the tones. The mix peaks at no more than 0.7 + 0.1 = 0.8, so nothing clips.
    for (; n < static_cast<size_t>(rate_hz); ++n) hummed.push_back(hum(n, 0.3));
    for (float s : samples) hummed.push_back(0.7f * s + hum(n++, 0.1));
    for (int k = 0; k < rate_hz; ++k) hummed.push_back(hum(n++, 0.3));
    const std::string out = recordings::scratch_path(from_name(GetParam()) + "hum.wav");
    ASSERT_TRUE(synth::write_wav(out, hummed, rate_hz, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    expect_message(out, source.expected);
}

INSTANTIATE_TEST_SUITE_P(Sources, NoisyPath, testing::Values(From::kTransmitter, From::kEditor),
                         [](const auto& info) { return from_name(info.param); });

}  // namespace

namespace {

// Whether a program runs here, for the paths that need more than sox.
bool have_program(const std::string& name) {
    return testing_support::run_command("command -v " + name + " >/dev/null").status == 0;
}

// One tool's step of an acoustic path: a command with {in} and {out}, and the extension of what
// it writes.
struct PathStep {
    const char* command;
    const char* extension;
};

struct AcousticCase {
    const char* name;
    std::vector<PathStep> steps;
    double noise_snr_db = 0;  // white noise added at the end; 0 for none
};

std::string replaced(std::string text, const std::string& key, const std::string& value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

// Rooms, echoes, a loudspeaker heard by a microphone and speech codecs, each made from the
// editor's own WAV by Debian's tools (sox -R and opus-tools are deterministic).
const AcousticCase kAcousticCases[] = {
    {"RoomReverberation", {{"sox -R -D {in} -b 16 {out} vol 0.5 reverb 50 50 100", "wav"}}},
    {"LargeRoomReverberation", {{"sox -R -D {in} -b 16 {out} vol 0.5 reverb 80 50 100", "wav"}}},
    {"Echo100msAt70Percent", {{"sox -R -D {in} -b 16 {out} vol 0.55 echo 1 1 100 0.7", "wav"}}},
    {"Echo60msAt70Percent", {{"sox -R -D {in} -b 16 {out} vol 0.55 echo 1 1 60 0.7", "wav"}}},
    {"Echo5msAt70Percent", {{"sox -R -D {in} -b 16 {out} vol 0.55 echo 1 1 5 0.7", "wav"}}},
    {"Echo12msAt70Percent", {{"sox -R -D {in} -b 16 {out} vol 0.55 echo 1 1 12 0.7", "wav"}}},
    {"Echo25msAt70Percent", {{"sox -R -D {in} -b 16 {out} vol 0.55 echo 1 1 25 0.7", "wav"}}},
    {"Echo40msAt70Percent", {{"sox -R -D {in} -b 16 {out} vol 0.55 echo 1 1 40 0.7", "wav"}}},
    {"Echo45msAt70Percent", {{"sox -R -D {in} -b 16 {out} vol 0.55 echo 1 1 45 0.7", "wav"}}},
    // Half an opening pair late on the opening's repeating pattern: read less its echo.
    {"Echo36msAt70PercentAt48kHz",
     {{"sox -R -D {in} -r 48000 -b 16 {out} vol 0.55 echo 1 1 36 0.7", "wav"}}},
    {"TwoEchoes60And100ms",
     {{"sox -R -D {in} -b 16 {out} vol 0.45 echo 1 1 60 0.6 100 0.4", "wav"}}},
    {"TwoEchoes25And70ms", {{"sox -R -D {in} -b 16 {out} vol 0.45 echo 1 1 25 0.4 70 0.3", "wav"}}},
    {"TwoEchoes20And90ms", {{"sox -R -D {in} -b 16 {out} vol 0.45 echo 1 1 20 0.7 90 0.3", "wav"}}},
    {"TwoStrongEchoes30And100ms",
     {{"sox -R -D {in} -b 16 {out} vol 0.4 echo 1 1 30 0.7 100 0.5", "wav"}}},
    {"ThreeEchoes15And60And100ms",
     {{"sox -R -D {in} -b 16 {out} vol 0.4 echo 1 1 15 0.6 60 0.5 100 0.3", "wav"}}},
    {"SpeakerAndMicrophone",
     {{"sox -R -D {in} -b 16 {out} vol 0.5 sinc 300-3400 reverb 40 50 60 rate 44100", "wav"}},
     20},
    {"Gsm8kHz", {{"sox -R -D {in} -r 8000 {out}", "gsm"}, {"sox -R {in} -b 16 {out}", "wav"}}},
    {"AmrNb12k2",
     {{"sox -R -D {in} -r 8000 -t amr-nb -C 7 {out}", "amr"}, {"sox -R {in} -b 16 {out}", "wav"}}},
    {"Opus12kbit",
     {{"opusenc --quiet --bitrate 12 {in} {out}", "opus"}, {"opusdec --quiet {in} {out}", "wav"}}},
    {"Opus16kbit",
     {{"opusenc --quiet --bitrate 16 {in} {out}", "opus"}, {"opusdec --quiet {in} {out}", "wav"}}},
    {"Opus24kbit",
     {{"opusenc --quiet --bitrate 24 {in} {out}", "opus"}, {"opusdec --quiet {in} {out}", "wav"}}},
    // The Ogg Opus file itself, read by libsndfile as a file and through a pipe.
    {"Opus10kbitOgg", {{"opusenc --quiet --bitrate 10 {in} {out}", "opus"}}},
};

// The recording's JSON as a file and through a pipe: the fields of each block, and those of the
// whole recording (but its name), which must be the same.
struct DecodedJson {
    std::vector<std::string> blocks;
    std::string recording;
};

DecodedJson json_as_file(const std::string& path) {
    const auto result = testing_support::run_decoder("--json " + quoted(path));
    DecodedJson json;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("{\"file\": ", 0) == 0) {
            const size_t from = line.find(", \"rate\": "), to = line.rfind(", \"blocks\": [");
            json.recording = line.substr(from, to - from);
        } else if (line.rfind("  {", 0) == 0) {
            json.blocks.push_back(line.substr(3, line.find_last_of('}') - 3));
        }
    }
    return json;
}

DecodedJson json_through_pipe(const std::string& path) {
    const auto result = testing_support::run_decoder("--json - < " + quoted(path));
    DecodedJson json;
    std::istringstream lines(result.out);
    const std::string block = "{\"type\": \"block\", ", summary = "{\"type\": \"summary\", ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(block, 0) == 0)
            json.blocks.push_back(line.substr(block.size(), line.size() - block.size() - 1));
        else if (line.rfind(summary, 0) == 0)
            json.recording =
                line.substr(line.find(", \"rate\": "), line.size() - 1 - line.find(", \"rate\": "));
    }
    return json;
}

class AcousticPath : public testing::TestWithParam<AcousticCase> {};

TEST_P(AcousticPath, DecodesEveryBlockOfTheEditorsWav) {
    const AcousticCase& c = GetParam();
    const recordings::Source& source = recordings::from_editor();
    REQUIRE_SOURCE(source);
    std::string in = source.wav;
    for (size_t k = 0; k < c.steps.size(); ++k) {
        const std::string command = c.steps[k].command;
        const std::string program = command.substr(0, command.find(' '));
        if (!have_program(program)) GTEST_SKIP() << program << " is not installed";
        const std::string out = recordings::scratch_path(
            std::string("Acoustic") + c.name + std::to_string(k) + "." + c.steps[k].extension);
        const auto result = testing_support::run_command(
            replaced(replaced(command, "{in}", testing_support::quoted(in)), "{out}",
                     testing_support::quoted(out)) +
            " 2>&1");
        ASSERT_EQ(result.status, 0) << command << ": " << result.out << result.err;
        in = out;
    }
    if (c.noise_snr_db > 0) {
        int rate_hz = 0;
        const std::vector<float> samples = synth::read_audio(in, &rate_hz);
        in = recordings::scratch_path(std::string("Acoustic") + c.name + "_noise.wav");
        ASSERT_TRUE(synth::write_wav(in, with_noise(samples, c.noise_snr_db, 11), rate_hz,
                                     SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    }
    expect_message(in, source.expected);
    const audio_in::FileDecode result = audio_in::decode_file(in);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.recording.blocks_found(), 12);
    // The same bytes give the same answer as a file and through a pipe.
    const DecodedJson file = json_as_file(in), pipe = json_through_pipe(in);
    EXPECT_EQ(file.blocks.size(), 12u);
    EXPECT_EQ(file.blocks, pipe.blocks);
    EXPECT_EQ(file.recording, pipe.recording);
    // And the same blocks, read the same way, as a live input gives the samples, in 10 ms
    // pieces: a reading that runs out of samples on a piece waits for more, and what the decoder
    // lets go of between pieces changes nothing.
    int rate_hz = 0;
    const std::vector<float> samples = synth::read_audio(in, &rate_hz);
    decode::Receiver live(rate_hz, 1);
    const size_t piece = static_cast<size_t>(rate_hz) / 100;
    std::vector<decode::DecodedBlock> heard;
    for (size_t at = 0; at < samples.size(); at += piece) {
        live.feed(std::span(samples).subspan(at, std::min(piece, samples.size() - at)));
        for (const decode::DecodedBlock& block : live.take_blocks()) heard.push_back(block);
    }
    live.end();
    for (const decode::DecodedBlock& block : live.take_blocks()) heard.push_back(block);
    ASSERT_EQ(heard.size(), result.recording.blocks.size());
    for (size_t k = 0; k < heard.size(); ++k) {
        const decode::DecodedBlock& whole = result.recording.blocks[k];
        EXPECT_EQ(heard[k].frame, whole.frame) << "block " << k;
        EXPECT_EQ(heard[k].status, whole.status) << "block " << k;
        EXPECT_EQ(heard[k].read_by, whole.read_by) << "block " << k;
        // (The running sums are taken again from where the decoder let go: the last digits move.)
        EXPECT_NEAR(heard[k].start_s, whole.start_s, 1e-6) << "block " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AcousticPath, testing::ValuesIn(kAcousticCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Single echoes at every delay from 1 to 100 ms, made from a source with sox and decoded a few
// at a time: for each delay, how many blocks came back good, whether the message came back whole
// with its columns, and the blocks reported good whose frame is not the one sent (which must
// never happen, however strong the echo).
struct EchoResult {
    std::string error;
    int good_blocks = 0;
    bool whole = false;
    std::vector<int> wrong_good_blocks;
};

std::vector<EchoResult> sweep_echoes(From from, const char* gain) {
    constexpr int kLongestMs = 100;
    const recordings::Source& source = source_of(from);
    std::vector<EchoResult> results(kLongestMs + 1);
    const auto decode_delay = [&](int delay_ms) {
        EchoResult& r = results[delay_ms];
        const std::string out = recordings::scratch_path(from_name(from) + "Echo" + gain + "_" +
                                                         std::to_string(delay_ms) + ".wav");
        const auto made = testing_support::run_command(
            "sox -q -R -D " + quoted(source.wav) + " -b 16 " + quoted(out) + " vol 0.55 echo 1 1 " +
            std::to_string(delay_ms) + " " + gain + " 2>&1");
        if (made.status != 0) {
            r.error = "sox: " + made.out;
            return;
        }
        const audio_in::FileDecode decoded = audio_in::decode_file(out);
        std::remove(out.c_str());
        if (!decoded.ok()) {
            r.error = decoded.error;
            return;
        }
        for (const decode::DecodedBlock& block : decoded.recording.blocks) {
            if (block.status != decode::BlockStatus::kOk) continue;
            ++r.good_blocks;
            const synth::Frame sent = synth::frame_for(source.expected, block.index);
            if (!std::equal(sent.begin(), sent.end(), block.frame.begin()))
                r.wrong_good_blocks.push_back(block.index);
        }
        r.whole = decoded.recording.complete() && decoded.recording.sign() == source.expected;
    };
    std::vector<std::thread> workers;
    constexpr int kWorkers = 4;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int delay_ms = 1 + w; delay_ms <= kLongestMs; delay_ms += kWorkers)
                decode_delay(delay_ms);
        });
    for (std::thread& worker : workers) worker.join();
    return results;
}

// The delays whose result is an error or has a block reported good that was not sent.
std::string wrong_goods(const std::vector<EchoResult>& results) {
    std::ostringstream text;
    for (size_t delay_ms = 1; delay_ms < results.size(); ++delay_ms) {
        const EchoResult& r = results[delay_ms];
        if (!r.error.empty()) text << " " << delay_ms << " ms (" << r.error << ")";
        for (const int index : r.wrong_good_blocks)
            text << " " << delay_ms << " ms (block " << index << " good with a wrong frame)";
    }
    return text.str();
}

// At 70 % of the direct sound, from the editor's own WAV: an echo that lands on a neighbouring
// burst of the same or the other tone, on the block's own opening or on its control byte must
// not cost a block.
TEST(EchoSweep, EveryDelayFrom1To100MsAt70PercentFromTheEditorsWav) {
    REQUIRE_SOURCE(recordings::from_editor());
    REQUIRE_SOX();
    const std::vector<EchoResult> results = sweep_echoes(From::kEditor, "0.7");
    std::ostringstream failed;
    for (size_t delay_ms = 1; delay_ms < results.size(); ++delay_ms)
        if (!results[delay_ms].whole)
            failed << " " << delay_ms << " ms (" << results[delay_ms].good_blocks << " good)";
    EXPECT_EQ(failed.str(), "") << "echoes at 70 % that did not give the message:" << failed.str();
    EXPECT_EQ(wrong_goods(results), "");
}

// Strong echoes cost blocks that the sweep above does not: of the test transmitter's message at
// 70 % (its all-lit and striped screens repeat one pattern for most of a block, which an echo only
// shifts) and of the editor's at 90 %. A block is read wrong only as missing, never as good.
struct StrongEcho {
    From from;
    const char* gain;
};

class StrongEchoSweep : public testing::TestWithParam<StrongEcho> {};

TEST_P(StrongEchoSweep, NoBlockIsReportedGoodWithAFrameThatWasNotSent) {
    REQUIRE_SOURCE(source_of(GetParam().from));
    REQUIRE_SOX();
    EXPECT_EQ(wrong_goods(sweep_echoes(GetParam().from, GetParam().gain)), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, StrongEchoSweep,
                         testing::Values(StrongEcho{From::kTransmitter, "0.7"},
                                         StrongEcho{From::kEditor, "0.9"}),
                         [](const auto& info) {
                             return from_name(info.param.from) + "At" + (info.param.gain + 2) +
                                    "0Percent";
                         });

}  // namespace

namespace {

// Real captures kept as fixtures, Ogg Vorbis: the editor's WAV of the same key script played
// through a private PulseAudio and recorded from its monitor at 44.1 and 48 kHz
// (tests/decode/captures/make.sh), and fed to Chromium's fake microphone and recorded as the
// web page's Receive panel was handed it (tests/web/make_capture.mjs).
class RealCapture : public testing::TestWithParam<const char*> {};

TEST_P(RealCapture, DecodesEveryBlockWithTheEditorsColumns) {
    const recordings::Source& source = recordings::from_editor();
    REQUIRE_SOURCE(source);
    const std::string path = std::string(QUELM_SOURCE_DIR) + "/tests/decode/captures/" + GetParam();
    expect_message(path, source.expected);
    const audio_in::FileDecode result = audio_in::decode_file(path);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.recording.blocks_found(), 12);
    const decode::SignalFigures figures = result.recording.signal();
    ASSERT_TRUE(figures.measured);
    EXPECT_NEAR(figures.low_hz, 11025.0 / 16, 2.0);
    EXPECT_NEAR(figures.high_hz, 11025.0 / 8, 4.0);
    EXPECT_NEAR(figures.timing_error_pct, 0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealCapture,
                         testing::Values("pulse_44100.ogg", "pulse_48000.ogg",
                                         "chromium_44100.ogg"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
