// The signal report: the figures of synthesized signals made at a known level, speed and noise
// come back as made; recordings without the tones and recordings with tones but no good block
// say so, and why, with their own exit status.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <random>

#include "decode/decoder.h"
#include "decode/recordings.h"
#include "decode/report.h"
#include "decode/room_synth.h"
#include "support/programs.h"
#include "support/test_files.h"

namespace {

using testing_support::run_decoder;

using testing_support::quoted;

constexpr double kLowHz = 11025.0 / 16, kHighHz = 11025.0 / 8;
constexpr double kToneAmplitude = 118.5 / 128;  // of the sender's tone tables, at full scale

// The test transmitter's message at `gain`, played `speed` times fast (the samples, taken at a
// rate `speed` times the nominal one), with white noise for `snr_db` in the signal's own 5.5 kHz
// band (none for 0).
struct Made {
    std::vector<float> samples;
    double rate_hz;
    double level_dbfs;
    double noise_in_band = 0;
};

Made make(double gain, double speed, double snr_db, unsigned seed) {
    Made made;
    made.rate_hz = 11025.0 * speed;
    for (const uint8_t s : synth::message_samples(synth::test_message()))
        made.samples.push_back(static_cast<float>((s - 128) / 128.0 * gain));
    const double tone_power = std::pow(kToneAmplitude * gain, 2) / 2;
    made.level_dbfs = 10 * std::log10(tone_power);
    if (snr_db > 0) {
        // White noise spreads over half the rate; the figure counts what falls in 5.5 kHz.
        const double in_band = tone_power / std::pow(10, snr_db / 10);
        const double sigma = std::sqrt(in_band * (made.rate_hz / 2) / 5512.5);
        std::mt19937 random(seed);
        std::normal_distribution<float> noise(0, static_cast<float>(sigma));
        for (float& s : made.samples) s += noise(random);
    }
    return made;
}

TEST(SignalReport, FiguresOfSynthesizedSignalsAreWhatTheyWereMadeWith) {
    struct Case {
        double gain, speed, snr_db;
    };
    const Case cases[] = {
        {1.0, 1.0, 0},    {0.5, 1.02, 30}, {0.1, 0.97, 20},
        {0.02, 1.04, 14}, {0.7, 0.95, 28}, {0.3, 1.0, 12},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        const Made made = make(c.gain, c.speed, c.snr_db, seed++);
        const decode::Recording recording = decode::decode_samples(made.samples, made.rate_hz);
        ASSERT_TRUE(recording.complete()) << c.gain << " " << c.speed << " " << c.snr_db;
        const std::string what = "gain " + std::to_string(c.gain) + ", speed " +
                                 std::to_string(c.speed) + ", SNR " + std::to_string(c.snr_db);
        const double timing = (1 / c.speed - 1) * 100;
        for (const decode::DecodedBlock& block : recording.blocks) {
            const decode::SignalFigures& f = block.signal;
            ASSERT_TRUE(f.measured) << what;
            // Within 1 Hz from 20 dB up; below, the noise on a few milliseconds of each burst
            // leaves the frequency to within a few hertz.
            const double hz = c.snr_db == 0 || c.snr_db >= 20 ? 1.0 : 3.5;
            EXPECT_NEAR(f.low_hz, kLowHz * c.speed, hz) << what;
            EXPECT_NEAR(f.high_hz, kHighHz * c.speed, hz) << what;
            EXPECT_NEAR(f.timing_error_pct, timing, 0.5) << what;
            EXPECT_NEAR(f.level_dbfs, made.level_dbfs, 1.0) << what;
            if (c.snr_db > 0) {
                EXPECT_NEAR(f.snr_db, c.snr_db, 1.0) << what;
            } else {
                EXPECT_GT(f.snr_db, 40) << what << ": only the 8-bit rounding";
            }
            EXPECT_FALSE(block.leader_short);
        }
        const decode::SignalFigures sum = recording.signal();
        EXPECT_NEAR(sum.level_dbfs, made.level_dbfs, 1.0) << what;
        EXPECT_NEAR(sum.timing_error_pct, timing, 0.5) << what;
    }
}

std::string written(const std::string& name, const std::vector<float>& samples,
                    double rate_hz = 11025) {
    const std::string path = recordings::scratch_path(name);
    EXPECT_TRUE(synth::write_wav(path, samples, static_cast<int>(rate_hz),
                                 SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    return path;
}

std::vector<float> tone(double seconds, double hz, double amplitude, double rate_hz = 11025) {
    std::vector<float> samples;
    for (int n = 0; n < seconds * rate_hz; ++n)
        samples.push_back(static_cast<float>(amplitude * std::sin(2 * M_PI * hz * n / rate_hz)));
    return samples;
}

// Recordings with no tones at all: "no signal found", the loudest level and the strongest
// frequencies, exit status 3; in JSON too.
TEST(SignalReport, NoSignalFoundSaysWhatWasHeardWithItsOwnExitStatus) {
    std::mt19937 random(5);
    std::normal_distribution<float> hiss(0, 0.1f);
    std::vector<float> noise(11025 * 20);
    for (float& s : noise) s = hiss(random);
    std::vector<float> hum = tone(3, 50, 0.3);
    const std::vector<float> third = tone(3, 150, 0.1);
    for (size_t k = 0; k < hum.size(); ++k) hum[k] += third[k];
    struct Case {
        const char* name;
        std::vector<float> samples;
        std::string says;       // in the text
        std::string strongest;  // in the JSON
    };
    const Case cases[] = {
        {"silence", std::vector<float>(11025 * 2, 0.0f), "was at -120.0 dBFS", "[]"},
        {"hum", hum, "at -13.0 dBFS, its", "[50, 150]"},
        {"whistle", tone(2, 1000, 0.5), "at -9.0 dBFS, its", "[1000]"},
        {"noise", noise, "no signal found: no tones near 689 and 1378 Hz", ""},
    };
    for (const Case& c : cases) {
        const std::string wav = written(std::string("nosignal_") + c.name + ".wav", c.samples);
        const auto text = run_decoder(quoted(wav));
        EXPECT_EQ(text.status, 3) << c.name << "\n" << text.out;
        EXPECT_NE(text.out.find("no signal found"), std::string::npos) << c.name << text.out;
        EXPECT_NE(text.out.find(c.says), std::string::npos) << c.name << "\n" << text.out;
        const auto json = run_decoder("--json " + quoted(wav));
        EXPECT_EQ(json.status, 3) << c.name;
        EXPECT_NE(json.out.find("\"verdict\": \"no signal\""), std::string::npos) << json.out;
        EXPECT_NE(json.out.find("\"strongest_hz\": " + c.strongest), std::string::npos) << json.out;
    }
    const auto stream = run_decoder("--json - < " + quoted(written("nosignal_pipe.wav", hum)));
    EXPECT_EQ(stream.status, 3);
    EXPECT_NE(stream.out.find("\"strongest_hz\": [50, 150]"), std::string::npos) << stream.out;
}

// Recordings with the tones but no good block (or not all) say which of level, frequency,
// timing, noise, one tone's level and the recording's end is wrong, by how much.
TEST(SignalReport, TonesButNoGoodBlockSayWhy) {
    const std::vector<float> message =
        synth::to_float(synth::message_samples(recordings::synthesized().expected));
    std::vector<float> faint = message, noisy = message, cut;
    std::mt19937 dither(3);
    std::normal_distribution<float> floor(0, 0.0002f);
    for (float& s : faint) s = s * 0.0002f + floor(dither);
    std::mt19937 random(9);
    std::normal_distribution<float> hiss(0, 0.2f);
    for (float& s : noisy) s = 0.5f * s + hiss(random);
    // The low tone cut by six high-pass sections at 1 kHz: about 30 dB under the high one.
    std::vector<float> weak_low = message;
    room::Room bass_cut;
    bass_cut.highpass_hz = 1000;
    for (int k = 0; k < 6; ++k) weak_low = room::through(bass_cut, weak_low, synth::kRateHz);
    // Stopped in the middle of block 5.
    const size_t block_5 = synth::block_offsets(recordings::synthesized().expected)[5];
    const std::vector<float> ends_early(message.begin(), message.begin() + block_5 + 4000);
    // Only the opening of each block, with the leader: the tones break off at once.
    for (const size_t offset : synth::block_offsets(recordings::synthesized().expected)) {
        cut.insert(cut.end(), message.begin() + offset, message.begin() + offset + 3600);
        cut.insert(cut.end(), 3000, 0.0f);
    }
    struct Case {
        const char* name;
        std::vector<float> samples;
        double rate_hz;
        std::string why;
    };
    const Case cases[] = {
        {"off_frequency", message, 11025 * 1.25, "the tones are off frequency: heard at"},
        {"faint", faint, 11025, "the level is too low (-72"},
        {"noisy", noisy, 11025, "too much noise (SNR"},
        {"cut", cut, 11025, "blocks break off"},
        {"weak_low_tone", weak_low, 11025, "the low tone is "},
        {"ends_in_a_block", ends_early, 11025, "the recording ends during block 5, after "},
    };
    for (const Case& c : cases) {
        const std::string wav =
            written(std::string("carrier_") + c.name + ".wav", c.samples, c.rate_hz);
        const auto result = run_decoder(quoted(wav));
        EXPECT_EQ(result.status, 1) << c.name << "\n" << result.out;
        EXPECT_NE(result.out.find("incomplete: no good block "), std::string::npos) << c.name;
        EXPECT_NE(result.out.find("why: " + c.why), std::string::npos) << c.name << "\n"
                                                                       << result.out;
        // Among the reasons (a doubtful block read by chance from the noise may come first).
        const auto json = run_decoder("--json " + quoted(wav));
        const size_t why = json.out.find("\"why\": [");
        EXPECT_LT(json.out.find("\"" + c.why, why), json.out.find(']', why)) << json.out;
    }
}

}  // namespace
