// The cost of drawing the dot-matrix view against the hardware limit of as many byte writes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "data_area.h"
#include "pc/pc.h"
#include "pc/video_bios.h"
#include "screen/view.h"

namespace {

constexpr std::size_t kFullRedrawWrites = 288 * 343;  // 98,784

struct ViewFixture {
    pc::Pc pc{pc::PcConfig{}, pc::HostLinks{}};
    DataArea& d = load_data_area(pc.memory(), kDefaultDataSegment);
    Editor e{pc, d, kDefaultDataSegment};
};

// The redraw of the restart sequence: every column of a blank message, in compare mode.
void BM_FullRedrawOfHome(benchmark::State& state) {
    ViewFixture f;
    f.pc.video_set_mode(pc::kModeEga640x350);
    for (auto _ : state) {
        std::memset(f.d.CHAR_OLD, kShadowResetByte, kColumns);
        f.d.TEMP_CURSOR = 0;
        f.d.THRESHOLD = kCompareMode;
        UPDATE_SCREEN(f.e);
        benchmark::ClobberMemory();
    }
    state.counters["pixel_writes"] =
        benchmark::Counter(static_cast<double>(f.pc.video().pixel_writes()) / state.iterations());
}
BENCHMARK(BM_FullRedrawOfHome)->Unit(benchmark::kMicrosecond);

void BM_UpdateCursor(benchmark::State& state) {
    ViewFixture f;
    f.pc.video_set_mode(pc::kModeEga640x350);
    std::uint16_t column = 0;
    for (auto _ : state) {
        column = static_cast<std::uint16_t>((column + 7) % kColumns);
        f.d.NEW_CURSOR = column;
        UPDATE_CURSOR(f.e);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UpdateCursor)->Unit(benchmark::kMicrosecond);

// The reference: the same number of byte writes as plainly as the machine can do them.
void BM_MemsetOfFullRedrawWrites(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(kFullRedrawWrites);
    std::uint8_t value = 0;
    for (auto _ : state) {
        std::memset(bytes.data(), ++value, bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetOfFullRedrawWrites)->Unit(benchmark::kMicrosecond);

}  // namespace

#include "model/character_entry.h"
#include "pc/video_bios.h"

namespace {

// The worst keystroke: a 7-column glyph typed at column 0 of a full message whose every column
// then changes, so the whole tail shifts, all 288 columns are redrawn and the cursor moves.
void BM_WorstKeystroke(benchmark::State& state) {
    ViewFixture f;
    f.pc.video_set_mode(pc::kModeEga640x350);
    std::uint8_t full[kColumns];
    for (int c = 0; c < kColumns; ++c) full[c] = static_cast<std::uint8_t>(0x80 | (c & 0x7F));
    f.d.FONTBASE = 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(f.d.CHAR_BUF, full, kColumns);
        std::memcpy(f.d.CHAR_OLD, full, kColumns);
        f.d.NEW_CURSOR = f.d.OLD_CURSOR = 0;
        state.ResumeTiming();
        enter_character(f.e, 'W');
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WorstKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
