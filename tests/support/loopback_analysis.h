// What a recording of a transfer through a real sound path shows against what the card played:
// whether it decodes to the same sign, where the sound server filled in digital zero, whether
// block 0's leader arrived whole, how many of the card's samples are missing, the gaps between
// blocks, and whether the output came to rest at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A recording's samples as 16-bit integers, first channel only.
struct Samples {
    double rate_hz = 0;
    std::vector<std::int16_t> values;
    double seconds() const { return rate_hz > 0 ? values.size() / rate_hz : 0; }
};

// Reads any file libsndfile reads; false with `error` naming the file and the reason.
bool read_samples(const std::filesystem::path& path, Samples& samples, std::string& error);

// A stretch of tones (one block's bursts, from its lead-in to its closing burst), in seconds.
struct ToneStretch {
    double start_s = 0;
    double end_s = 0;
};

// The tone stretches of a recording, in order.
std::vector<ToneStretch> tone_stretches(const Samples& samples);

inline constexpr double kZeroRunLimitSeconds = 0.0005;  // this much digital zero is an underrun

struct LoopbackReport {
    std::string error;           // set when either recording cannot be read or decoded at all
    int blocks_good = 0;         // good blocks in the recording
    int reference_blocks = 0;    // good blocks in the reference
    bool same_sign = false;      // the recording's sign is the reference's, all blocks good
    double leader_ms = 0;        // block 0's leader as heard
    int zero_runs = 0;           // runs of digital zero of kZeroRunLimitSeconds or more
    double zero_longest_ms = 0;  // inside the transfer (block 0's leader to the last tone)
    double zero_total_ms = 0;
    double lost_samples = 0;      // of the card's samples (at the reference's rate), in all
    double transfer_s = 0;        // from block 0's leader to the last tone, as recorded
    double reference_s = 0;       // the same in the reference
    std::vector<double> gaps_ms;  // between consecutive blocks, beyond the reference's spacing
    double longest_gap_ms = 0;
    double unsettled_after_ms = 0;  // after the last tone, until the output stays at rest
    int rest_level = 0;             // the largest |sample| from then to the end of the recording
};

// Compares `recording` (what a sound server played) with `reference` (what the card played:
// the headless WAV, or the window's own --wav of the same run).
LoopbackReport analyse_loopback(const Samples& recording, const Samples& reference);

// The report as "name value" lines, for scripts.
std::string report_lines(const LoopbackReport& report);

}  // namespace testing_support
