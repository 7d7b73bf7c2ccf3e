// How fast the receiver reads the recordings that cost it most: the editor's own WAV converted by
// sox to 16-bit 48 kHz with sox's default dither (which leaves a little noise in the quiet
// leaders), the hardest path of the acoustic tables (an echo of 36 ms at 70 % at 48 kHz), and
// 100 blocks of random bytes, whose checksums fail however they are read. x_realtime is seconds
// of recording decoded per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "audio_in/audio_file.h"
#include "decode/decoder.h"

namespace {

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The editor's WAV of a message in all six fonts, through sox (`global` its options, `format`
// the output's, then `effects`; sox dithers by default), in memory; empty when the editor or sox
// cannot run here.
std::vector<uint8_t> editor_wav_through_sox(const std::string& global, const std::string& format,
                                            const std::string& effects) {
    char folder[] = "/tmp/receiver-bench-XXXXXX";
    if (!mkdtemp(folder)) return {};
    const std::filesystem::path dir = folder;
    std::ofstream(dir / "keys") << "F1 \"QUELM A1\" F2 \"Font 2\" F3 \"three3\" F4 \"FOUR 4\" "
                                   "F5 \"Five?5\" F6 \"six 6\"\nF8\n";
    const std::string made = quoted((dir / "editor.wav").string());
    const std::string out = quoted((dir / "out.wav").string());
    std::vector<uint8_t> wav;
    if (std::system((quoted(QUELM_BINARY) + " --headless --keys " +
                     quoted((dir / "keys").string()) + " --wav " + made + " >/dev/null 2>&1")
                        .c_str()) == 0 &&
        std::system(("sox " + global + " " + made + " " + format + " " + out + " " + effects +
                     " 2>/dev/null")
                        .c_str()) == 0) {
        std::ifstream in(dir / "out.wav", std::ios::binary);
        wav.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove_all(dir);
    return wav;
}

void decode_wav(benchmark::State& state, const std::vector<uint8_t>& wav) {
    if (wav.empty()) return state.SkipWithError("the editor or sox cannot run here");
    audio_in::FileDecode result;
    for (auto _ : state) {
        result = audio_in::decode_memory(wav);
        benchmark::DoNotOptimize(result.recording.blocks.data());
    }
    if (!result.recording.complete()) state.SkipWithError("the recording does not decode");
    state.counters["x_realtime"] = benchmark::Counter(
        result.recording.duration_s * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_DecodeSoxDithered48k(benchmark::State& state) {
    static const std::vector<uint8_t> wav = editor_wav_through_sox("-R", "-r 48000 -b 16", "");
    decode_wav(state, wav);
}
BENCHMARK(BM_DecodeSoxDithered48k)->Unit(benchmark::kMillisecond);

void BM_DecodeHardestAcousticPath(benchmark::State& state) {
    static const std::vector<uint8_t> wav =
        editor_wav_through_sox("-R -D", "-r 48000 -b 16", "vol 0.55 echo 1 1 36 0.7");
    decode_wav(state, wav);
}
BENCHMARK(BM_DecodeHardestAcousticPath)->Unit(benchmark::kMillisecond);

// One block of a frame at 11025 Hz as the card plays it: leader, lead-in, the 24 bytes, the
// closing burst and the silence after it.
std::vector<float> block_samples(const std::array<uint8_t, 24>& frame) {
    std::vector<float> out(2048, (85 - 127.5f) / 128);
    const auto cycles = [&](int count, int length) {
        for (int n = 0; n < count * length; ++n)
            out.push_back(
                static_cast<float>(118.5 / 128 * std::sin(2 * std::numbers::pi * n / length)));
    };
    cycles(4, 16);
    cycles(3, 8);
    for (const uint8_t value : frame)
        for (int pair = 0; pair < 4; ++pair) {
            cycles((value >> (7 - 2 * pair)) & 1 ? 4 : 2, 16);
            cycles((value >> (6 - 2 * pair)) & 1 ? 6 : 3, 8);
        }
    cycles(4, 16);
    cycles(3, 8);
    out.insert(out.end(), 511, 0.0f);
    return out;
}

// 100 blocks of random bytes after the sync byte, each decoded as a recording of its own.
void BM_RandomFrames100(benchmark::State& state) {
    std::mt19937 random(24);
    std::vector<std::vector<float>> blocks;
    for (int trial = 0; trial < 100; ++trial) {
        std::array<uint8_t, 24> frame{};
        for (uint8_t& byte : frame) byte = random() & 0xFF;
        frame[0] = 0xAA;
        blocks.push_back(block_samples(frame));
    }
    for (auto _ : state)
        for (const std::vector<float>& block : blocks) {
            decode::Recording recording = decode::decode_samples(block, 11025);
            benchmark::DoNotOptimize(recording.blocks.data());
        }
}
BENCHMARK(BM_RandomFrames100)->Unit(benchmark::kMillisecond);

// A live input's latency: the hardest recording fed as --listen feeds it, in 10 ms chunks; for
// each block, the time from its last sample to its report: the audio fed after that sample
// before the block came out, plus the time that feed took. worst_ms is the longest of a run,
// x_realtime the seconds of recording decoded so per second.
void BM_ListenLatencyHardestPath(benchmark::State& state) {
    static const std::vector<uint8_t> wav =
        editor_wav_through_sox("-R -D", "-r 48000 -b 16", "vol 0.55 echo 1 1 36 0.7");
    if (wav.empty()) return state.SkipWithError("the editor or sox cannot run here");
    const audio_in::FileDecode whole = audio_in::decode_memory(wav);
    const double rate = whole.recording.rate_hz;
    std::vector<float> samples;
    {
        // The samples themselves, through a Receiver fed by the file reader is what a file does;
        // a live input hands over plain samples, so they are read out once here.
        char path[] = "/tmp/receiver-bench-latency-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return state.SkipWithError("no temporary file");
        (void)!write(fd, wav.data(), wav.size());
        close(fd);
        const io::Result<std::unique_ptr<audio_in::SoundFile>> file =
            audio_in::SoundFile::open(path);
        if (file) {
            std::vector<float> buffer(4096);
            for (size_t n; (n = (*file)->read(buffer)) > 0;)
                samples.insert(samples.end(), buffer.begin(), buffer.begin() + n);
        }
        unlink(path);
    }
    if (samples.empty()) return state.SkipWithError("cannot read the recording back");
    // Where each block's last burst ends, from its frame as sent: the leader, the opening and
    // every bit's burst at its nominal length, in samples of this rate.
    const auto block_end = [&](const decode::DecodedBlock& block) {
        double cycles = 5.5;
        for (int bit = 0; bit < 192; ++bit) {
            const bool one = (block.frame[bit / 8] >> (7 - bit % 8)) & 1;
            cycles += bit % 2 == 0 ? (one ? 4 : 2) : (one ? 3 : 1.5);
        }
        return (block.start_s + block.leader_s) * rate + cycles * 16 * rate / 11025 * block.speed;
    };
    double worst = 0;
    for (auto _ : state) {
        decode::Receiver receiver(rate, 1);
        const size_t chunk = static_cast<size_t>(rate / 100);
        for (size_t at = 0; at < samples.size(); at += chunk) {
            const size_t n = std::min(chunk, samples.size() - at);
            const auto started = std::chrono::steady_clock::now();
            receiver.feed(std::span(samples).subspan(at, n));
            const std::vector<decode::DecodedBlock> blocks = receiver.take_blocks();
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            for (const decode::DecodedBlock& block : blocks)
                worst =
                    std::max(worst, (static_cast<double>(at + n) - block_end(block)) / rate + took);
        }
        receiver.end();
    }
    state.counters["worst_ms"] = worst * 1000;
    // What the live input costs, to set beside the same recording decoded as a file.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(samples.size()) / rate * state.iterations(),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListenLatencyHardestPath)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
