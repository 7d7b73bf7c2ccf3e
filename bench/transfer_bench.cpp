// How fast a transfer is made. BM_BuildBlock builds one block (frame and samples) and is meant
// to stay within 5 times BM_CopyBlockBytes, a memcpy of as many bytes as a blank block plays
// (13167). BM_HeadlessTransfer runs the editor headless from power-on through F8 with a blank
// message, twelve blocks, 158004 samples recorded; the target is under 5 ms a run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <variant>
#include <vector>

#include "data_area.h"
#include "editor.h"
#include "host/keys/key_script.h"
#include "host/keys/script_keys.h"
#include "host/recordings/trace_recorder.h"
#include "host/recordings/wav_recorder.h"
#include "pc/pc.h"
#include "shell/editor_shell.h"
#include "transfer/block_frame.h"
#include "transfer/waveform.h"

namespace {

constexpr std::size_t kBlankBlockPlayed = 13167;  // DATA_LENGTH + 1 of a blank screen

void BM_BuildBlock(benchmark::State& state) {
    pc::Pc pc({}, {});
    DataArea& d = load_data_area(pc.memory(), kDefaultDataSegment);
    Editor e{pc, d, kDefaultDataSegment};
    std::uint8_t block = 0;
    for (auto _ : state) {
        d.INDEX = block;
        build_frame(e);
        BUILD_WAVEFORM(e);
        benchmark::DoNotOptimize(d.DATA_LENGTH);
        benchmark::ClobberMemory();
        block = static_cast<std::uint8_t>((block + 1) % kScreens);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlankBlockPlayed);
}
BENCHMARK(BM_BuildBlock);

void BM_CopyBlockBytes(benchmark::State& state) {
    std::vector<std::uint8_t> from(kBlankBlockPlayed, 0x55), to(kBlankBlockPlayed);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBlankBlockPlayed);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlankBlockPlayed);
}
BENCHMARK(BM_CopyBlockBytes);

// One headless run as the host makes it: key script, WAV recording and trace in memory.
void BM_HeadlessTransfer(benchmark::State& state) {
    const auto parsed = host::parse_key_script("F8");
    const host::KeyScript& script = std::get<host::KeyScript>(parsed);
    std::size_t samples = 0;
    for (auto _ : state) {
        host::ScriptKeySource keys(script);
        host::WavRecorder wav;
        host::TraceRecorder trace;
        pc::HostLinks links;
        links.keys = &keys;
        links.audio = &wav;
        links.trace = &trace;
        pc::Pc pc({}, links);
        try {
            run_program(pc, kDefaultDataSegment);
        } catch (const pc::PowerOff&) {
        }
        samples = wav.samples().size();
        benchmark::DoNotOptimize(samples);
    }
    if (samples != 12 * kBlankBlockPlayed)
        state.SkipWithError("the transfer did not play 158004 samples");
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_HeadlessTransfer)->Unit(benchmark::kMillisecond);

}  // namespace
