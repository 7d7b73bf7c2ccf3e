// quelm --check-level SOURCE: for setting up a sign on a cable. Plays the two tones through the
// chosen output at the chosen level (--output-device, --level, the settings file), records them
// from SOURCE (the output's monitor, a microphone, the input a cable feeds), says how loud they
// arrived against full scale, "too low", "good", "too high" or "clipped", then sends one block
// and decodes it with the receiver.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "host/options.h"

namespace host::sdl {

// How loud the tones arrived, from a recording of the check's sound.
struct LevelFigures {
    double low_dbfs = -120;  // each tone's amplitude against a full-scale sine
    double high_dbfs = -120;
    double peak_dbfs = -120;   // the largest sample
    std::size_t clipped = 0;   // samples at full scale
    double noise_dbfs = -120;  // the quiet between the tones
};

enum class LevelVerdict { kTooLow, kGood, kTooHigh, kClipped };
const char* verdict_text(LevelVerdict verdict);

// The figures of `samples` (one channel, full scale +-1, at `rate_hz`), which hold the check's
// two tones somewhere.
LevelFigures measure_level(std::span<const float> samples, double rate_hz);
LevelVerdict judge_level(const LevelFigures& figures);

// Runs the check; the exit status (0: the level is good and the block decoded whole).
int check_level(const Options& options);

}  // namespace host::sdl
