#include "transfer/waveform.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "transfer/block_frame.h"

namespace {

// The tone bursts of a bit pair: the low tone for its first bit, then the high tone for its
// second, each a copy of its one-cycle table. Index: first bit * 2 + second bit.
constexpr int kLongestPairRun = 4 * sizeof LOW_F + 6 * sizeof HIGH_F;  // 112
using PairRun = std::array<std::uint8_t, kLongestPairRun>;
constexpr std::array<PairRun, 4> kPairRuns = [] {
    std::array<PairRun, 4> runs{};
    for (int pair = 0; pair < 4; ++pair) {
        std::size_t at = 0;
        for (int c = 0; c < kLowCyclesFor[pair >> 1]; ++c)
            for (std::uint8_t sample : LOW_F) runs[pair][at++] = sample;
        for (int c = 0; c < kHighCyclesFor[pair & 1]; ++c)
            for (std::uint8_t sample : HIGH_F) runs[pair][at++] = sample;
    }
    return runs;
}();

// By arithmetic rather than from the cycle tables, so that no load stands between one copy and
// the next.
constexpr std::size_t pair_run_length(unsigned pair) {
    constexpr std::size_t kLowStep = (kLowCyclesFor[1] - kLowCyclesFor[0]) * sizeof LOW_F;
    constexpr std::size_t kHighStep = (kHighCyclesFor[1] - kHighCyclesFor[0]) * sizeof HIGH_F;
    return kLowCyclesFor[0] * sizeof LOW_F + kHighCyclesFor[0] * sizeof HIGH_F +
           (pair >> 1) * kLowStep + (pair & 1) * kHighStep;
}
static_assert(pair_run_length(0) == 2 * sizeof LOW_F + 3 * sizeof HIGH_F);
static_assert(pair_run_length(3) == kLongestPairRun);

}  // namespace

void BUILD_WAVEFORM(Editor& e) {
    DataArea& d = e.d;
    std::uint8_t* out = d.FSK_DATA;
    const std::uint8_t* frame = &d.SYNC;
    // WAVE_LOOP and BIT_2_CYCLE: each bit pair of a frame byte, from the top, is one run of
    // samples. Their counters (LOOP_COUNT, MAINLOOP, COUNT) are locals here: no routine reads
    // what the loops would leave in them (tests/transfer/waveform_reference_test.cpp pins this
    // loop to the routine step by step). Every run is copied whole and the next one starts where
    // this one ends, so each copy is of a fixed size; what a shorter run copies past its end is
    // overwritten by the runs, the closing burst and the silence that follow, all inside FSK_DATA.
    static_assert(kFrameBytes * 4 * kLongestPairRun + sizeof RAMP_DN + kSilenceTail <=
                  kFskDataBytes);
    for (int loop_count = 0; loop_count < kFrameBytes; ++loop_count) {
        const std::uint8_t byte = frame[loop_count];
#pragma GCC unroll 4
        for (int place = 0; place < 4; ++place) {
            const unsigned pair = (byte >> (6 - 2 * place)) & 3u;
            std::memcpy(out, kPairRuns[pair].data(), kLongestPairRun);
            out += pair_run_length(pair);
        }
    }
    std::memcpy(out, RAMP_DN, sizeof RAMP_DN);
    out += sizeof RAMP_DN;
    std::memset(out, kSilence, kSilenceTail);
    out += kSilenceTail;
    const std::ptrdiff_t written = (out - d.FSK_DATA) + kLeaderBytes + kRampBytes;
    d.DATA_LENGTH = static_cast<std::uint16_t>(written - 2);
}
