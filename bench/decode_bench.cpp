// How fast the receiver decodes a full transfer (twelve blank screens, the longest: 14.3 s),
// recorded at 11025 and at 48000 Hz, and a long stream of transfers fed as a live input gives
// it: in 10 ms chunks, each block taken and shown as a JSON line the moment it completes. The
// counter x_realtime is seconds of recording decoded per second; heap_growth_kib is how much
// more heap the stream holds at its end than after its first minute.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include "audio_in/audio_file.h"
#include "decode/decoder.h"
#include "decode/report.h"

namespace {

constexpr double kNominalRateHz = 11025.0;

// A transfer rendered at any rate from its sections in nominal samples: constant levels and
// whole sine cycles of 16 (low) or 8 (high) samples, full swing about the middle level.
class Transfer {
  public:
    explicit Transfer(double rate_hz) : rate_hz_(rate_hz) {}

    void level(int nominal_samples, double value) {
        const double end = nominal_ + nominal_samples;
        while (position() < end) samples_.push_back(static_cast<float>(value));
        nominal_ = end;
    }
    void cycles(int count, int cycle_samples) {
        const double start = nominal_, end = nominal_ + count * cycle_samples;
        for (double at = position(); at < end; at = position()) {
            const double phase = 2 * std::numbers::pi * (at - start) / cycle_samples;
            samples_.push_back(static_cast<float>(118.5 / 128 * std::sin(phase)));
        }
        nominal_ = end;
    }
    void byte(uint8_t value) {
        for (int pair = 0; pair < 4; ++pair) {
            cycles((value >> (7 - 2 * pair)) & 1 ? 4 : 2, 16);
            cycles((value >> (6 - 2 * pair)) & 1 ? 6 : 3, 8);
        }
    }
    const std::vector<float>& samples() const { return samples_; }
    double seconds() const { return samples_.size() / rate_hz_; }

  private:
    double position() const { return samples_.size() * kNominalRateHz / rate_hz_; }
    double rate_hz_;
    double nominal_ = 0;
    std::vector<float> samples_;
};

Transfer blank_message(double rate_hz) {
    Transfer transfer(rate_hz);
    for (int block = 0; block < 12; ++block) {
        transfer.level(2048, (85 - 127.5) / 128);  // leader
        transfer.cycles(4, 16);                    // lead-in burst
        transfer.cycles(3, 8);
        const uint8_t control = 0xD0 | block | (block == 11 ? 0x20 : 0);
        transfer.byte(0xAA);
        transfer.byte(control);
        for (int i = 0; i < 21; ++i) transfer.byte(0xFF);
        transfer.byte(control ^ 0xFF);
        transfer.cycles(4, 16);  // closing burst
        transfer.cycles(3, 8);
        transfer.level(511, 0);  // silence tail
    }
    return transfer;
}

void report(benchmark::State& state, double seconds, const decode::Recording& recording) {
    if (!recording.complete()) state.SkipWithError("the benchmark recording does not decode");
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_DecodeSamples(benchmark::State& state) {
    const double rate_hz = static_cast<double>(state.range(0));
    const Transfer transfer = blank_message(rate_hz);
    decode::Recording recording;
    for (auto _ : state) {
        recording = decode::decode_samples(transfer.samples(), rate_hz);
        benchmark::DoNotOptimize(recording.blocks.data());
    }
    report(state, transfer.seconds(), recording);
}
BENCHMARK(BM_DecodeSamples)->Arg(11025)->Arg(48000)->Unit(benchmark::kMillisecond);

// The same through libsndfile: a 16-bit WAV held in memory.
void BM_DecodeWav16(benchmark::State& state) {
    const int rate_hz = static_cast<int>(state.range(0));
    const Transfer transfer = blank_message(rate_hz);
    char path[] = "/tmp/decode-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return state.SkipWithError("no temporary file");
    close(fd);
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    sf_writef_float(file, transfer.samples().data(),
                    static_cast<sf_count_t>(transfer.samples().size()));
    sf_close(file);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> wav{std::istreambuf_iterator<char>(in), {}};
    unlink(path);
    audio_in::FileDecode result;
    for (auto _ : state) {
        result = audio_in::decode_memory(wav);
        benchmark::DoNotOptimize(result.recording.blocks.data());
    }
    report(state, transfer.seconds(), result.recording);
}
BENCHMARK(BM_DecodeWav16)->Arg(11025)->Arg(48000)->Unit(benchmark::kMillisecond);

// A stream of `minutes` of transfers back to back at 48 kHz, fed as a live input does.
void BM_DecodeStream(benchmark::State& state) {
    constexpr double kRateHz = 48000;
    const double minutes = static_cast<double>(state.range(0));
    const Transfer transfer = blank_message(kRateHz);
    const std::vector<float>& samples = transfer.samples();
    const size_t chunk = static_cast<size_t>(kRateHz / 100);
    const auto total = static_cast<size_t>(minutes * 60 * kRateHz);
    size_t heap_after_first_minute = 0;
    size_t heap_at_end = 0;
    size_t good = 0;
    for (auto _ : state) {
        decode::Receiver receiver(kRateHz, 1);
        decode::Recording recording;
        size_t shown = 0;
        heap_after_first_minute = 0;
        good = 0;
        for (size_t fed = 0, at = 0; fed < total; fed += chunk) {
            const size_t n = std::min(chunk, samples.size() - at);
            receiver.feed(std::span(samples).subspan(at, n));
            at = at + n == samples.size() ? 0 : at + n;
            for (const decode::DecodedBlock& block : receiver.take_blocks()) {
                shown += decode::json_block_line(block).size();
                good += block.status == decode::BlockStatus::kOk;
                recording.add(block);
                recording.drop_blocks();
            }
            if (heap_after_first_minute == 0 && fed >= 60 * kRateHz)
                heap_after_first_minute = mallinfo2().uordblks;
        }
        receiver.end();
        heap_at_end = mallinfo2().uordblks;
        benchmark::DoNotOptimize(shown);
    }
    const double transfers = static_cast<double>(total) / static_cast<double>(samples.size());
    if (good + 12 < static_cast<size_t>(transfers) * 12)
        state.SkipWithError("the stream's blocks do not decode");
    state.counters["x_realtime"] =
        benchmark::Counter(minutes * 60 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["heap_growth_kib"] =
        (static_cast<double>(heap_at_end) - static_cast<double>(heap_after_first_minute)) / 1024;
}
BENCHMARK(BM_DecodeStream)->Arg(1)->Arg(60)->Arg(120)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
