// --check-level's figures and verdict, on tones made here at known levels.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "host/sdl/level_check.h"

namespace {

// A second of the low tone, a second of the high one, with quiet around them, at `rate_hz`.
std::vector<float> check_tones(double amplitude, double rate_hz, double noise = 0) {
    std::vector<float> samples;
    // The fixed seed repeats the same noise on every run, so the figures can't vary between runs.
    unsigned seed = 1;
    const auto quiet = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * rate_hz); ++i) {
            seed = seed * 1103515245u + 12345u;
            // The upper 16 bits, 0 to 65535, map to -1 up to just under 1 before `noise` scales
            // them; at 0 the gaps are silent.
            samples.push_back(static_cast<float>(noise * ((seed >> 16) / 32768.0 - 1)));
        }
    };
    const auto tone = [&](double hz) {
        // Clamping flattens the peaks at full scale, as at amplitude 1.6. The tones themselves
        // carry no noise; only the gaps do.
        for (int i = 0; i < static_cast<int>(rate_hz); ++i)
            samples.push_back(static_cast<float>(std::clamp(
                amplitude * std::sin(2 * std::numbers::pi * hz * i / rate_hz), -1.0, 1.0)));
    };
    quiet(0.3);
    tone(11025 / 16.0);
    quiet(0.3);
    tone(11025 / 8.0);
    quiet(0.3);
    return samples;
}

TEST(LevelJudgement, FiguresAndVerdictFollowTheLevel) {
    struct Case {
        double amplitude;
        double noise;
        host::sdl::LevelVerdict verdict;
    };
    using host::sdl::LevelVerdict;
    for (const Case& c : {Case{0.5, 0.001, LevelVerdict::kGood},
                          {0.02, 0.0001, LevelVerdict::kTooLow},  // -34 dBFS
                          {0.3, 0.1, LevelVerdict::kTooLow},      // drowned in noise
                          {0.98, 0, LevelVerdict::kTooHigh},      // -0.2 dBFS
                          {1.6, 0, LevelVerdict::kClipped}}) {
        // The low tone's period is exactly 64 samples at 44100 Hz but about 69.7 at 48000, so both
        // whole and fractional periods get measured.
        for (const double rate : {44100.0, 48000.0}) {
            const std::vector<float> samples = check_tones(c.amplitude, rate, c.noise);
            const host::sdl::LevelFigures f = host::sdl::measure_level(samples, rate);
            SCOPED_TRACE(testing::Message() << "amplitude " << c.amplitude << " at " << rate);
            // For 1.6 the formula gives about +4.1 dBFS, a level the clamped samples no longer
            // have, so that case checks the verdict alone.
            if (c.amplitude < 1) {
                EXPECT_NEAR(f.low_dbfs, 20 * std::log10(c.amplitude), 0.5);
                EXPECT_NEAR(f.high_dbfs, 20 * std::log10(c.amplitude), 0.5);
            }
            EXPECT_EQ(host::sdl::judge_level(f), c.verdict) << verdict_text(judge_level(f));
        }
    }
}

}  // namespace
