// Arbitrary bytes, broken headers and cut files never crash or hang the receiver; a cut file
// still gives the blocks it holds in full.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <random>

#include "audio_in/audio_file.h"
#include "decode/decoder.h"
#include "decode/recordings.h"
#include "support/test_files.h"

namespace {

// The fixed seed gives the same buffers on each run, so a failure can be repeated. Buffers hold 0
// to 49999 samples, so an empty one is allowed.
TEST(Robustness, RandomSampleBuffersAtAnyRate) {
    std::mt19937 random(8);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::denorm_min(),
                              1e30f,
                              -1.0f,
                              1.0f};
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<float> samples(random() % 50000);
        std::uniform_real_distribution<float> any(-2, 2);
        // About one sample in fifty is a special value; the rest lie between -2 and 2, which also
        // goes past full scale.
        for (float& s : samples) s = random() % 50 ? any(random) : specials[random() % 8];
        const double rates[] = {4000, 8000, 11025, 44100, 96000, 1e6};
        const decode::Recording recording = decode::decode_samples(samples, rates[trial % 6]);
        EXPECT_FALSE(recording.complete());
    }
}

TEST(Robustness, RandomBytesAsAFile) {
    std::mt19937 random(9);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> bytes(random() % 4096);
        for (uint8_t& b : bytes) b = random() & 0xFF;
        // Half of them behind a plausible header, so the parsers get past the magic bytes.
        if (trial % 2 && bytes.size() >= 12) std::copy_n("RIFF\0\0\0\0WAVE", 12, bytes.begin());
        // Accepting or refusing the bytes are both fine. What matters is that the call returns,
        // and that noise taken for a file is not reported as a complete message.
        const audio_in::FileDecode result = audio_in::decode_memory(bytes);
        if (result.ok()) {
            EXPECT_FALSE(result.recording.complete());
        }
    }
}

TEST(Robustness, ACutRecordingKeepsItsWholeBlocks) {
    const recordings::Source& source = recordings::synthesized();
    ASSERT_TRUE(source.unavailable.empty()) << source.unavailable;
    const std::vector<uint8_t> wav = testing_support::read_file_bytes(source.wav);
    // Offsets count samples from the start of the sound. With one byte a sample, adding the header
    // size turns them into file positions.
    const std::vector<size_t> offsets = synth::block_offsets(source.expected);
    constexpr size_t kHeader = 44;  // of the 8-bit WAV the transmitter writes
    for (size_t cut = 0; cut < wav.size(); cut += 997) {
        const audio_in::FileDecode result =
            audio_in::decode_memory(std::span(wav).first(std::min(cut, wav.size())));
        // With steps of 997 only the empty cut falls here. It has been decoded by now, so a crash
        // on it would still show.
        if (cut < kHeader) continue;  // may or may not count as a file
        ASSERT_TRUE(result.ok()) << "cut at " << cut << ": " << result.error;
        // A block counts as whole once the start of the next one lies within the cut. The limit of
        // 11 keeps the index within twelve offsets, so the last block is not demanded even from an
        // almost full file.
        int whole = 0;
        while (whole < 11 && offsets[whole + 1] + kHeader <= cut) ++whole;
        int good = 0;
        for (const decode::DecodedBlock& block : result.recording.blocks)
            good += block.status == decode::BlockStatus::kOk;
        // A lower bound, since the block that the cut runs through may still be read.
        EXPECT_GE(good, whole) << "cut at " << cut;
    }
}

TEST(Robustness, DamagedHeadersAndData) {
    const std::vector<uint8_t> wav =
        testing_support::read_file_bytes(recordings::synthesized().wav);
    // Guards the arithmetic below: the remainders need a size above zero, and odd trials write
    // anywhere in the first 64 bytes.
    ASSERT_GT(wav.size(), 1000u);
    std::mt19937 random(10);
    for (int trial = 0; trial < 100; ++trial) {
        std::vector<uint8_t> damaged = wav;
        const int hits = 1 + random() % 8;
        for (int h = 0; h < hits; ++h) {
            // Odd trials hit the 44-byte header and the first 20 samples, where damage upsets the
            // parser; even ones hit anywhere, mostly in the sound.
            const size_t at = trial % 2 ? random() % 64 : random() % damaged.size();
            damaged[at] = random() & 0xFF;
        }
        // About half the trials also lose their end. The amount cut is at most the size less one,
        // so at least one byte is left.
        damaged.resize(damaged.size() - random() % 2 * (random() % damaged.size()));
        const audio_in::FileDecode result = audio_in::decode_memory(damaged);
        if (!result.ok()) {
            EXPECT_FALSE(result.error.empty());
        }
    }
}

TEST(Robustness, FilesThatAreNotRecordingsAreNamedAsSuch) {
    const std::string text = recordings::scratch_path("notes.txt");
    std::ofstream(text) << "not a recording\n";
    const std::string empty = recordings::scratch_path("empty.wav");
    // Creates the file and closes it at once. The braces matter: with parentheses this would
    // declare a variable named empty instead.
    std::ofstream{empty};
    struct Case {
        std::string path;
        std::string error_part;
    };
    // Each case fails for a different reason and must say so; the empty name makes the last path
    // the scratch directory itself.
    const Case cases[] = {
        {recordings::scratch_path("no-such-file.wav"), "No such file"},
        {text, "not a recording"},
        {empty, "an empty file"},
        {recordings::scratch_path(""), "is a directory"},
    };
    for (const Case& c : cases) {
        const audio_in::FileDecode result = audio_in::decode_file(c.path);
        EXPECT_FALSE(result.ok()) << c.path;
        EXPECT_NE(result.error.find(c.error_part), std::string::npos)
            << c.path << ": " << result.error;
    }
}

}  // namespace
