// A recording fed as a live input feeds it, in 10 ms pieces: each block comes out soon after its
// last burst, also a block that only the recording less its echo gives (whose echo's region once
// reached a second past the block), and the blocks are those of the recording read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "decode/decoder.h"
#include "decode/signal_format.h"
#include "decode/signal_synth.h"
#include "support/test_files.h"

namespace {

// Where a block's last burst ends, in samples, from its frame as read: the leader, the opening
// and every bit's burst at its nominal length.
double last_burst_end(const decode::DecodedBlock& block, double rate_hz) {
    double cycles = 5.5;
    for (int bit = 0; bit < decode::kFrameBits; ++bit) {
        const bool one = (block.frame[bit / 8] >> (7 - bit % 8)) & 1;
        cycles += bit % 2 == 0 ? (one ? 4 : 2) : (one ? 3 : 1.5);
    }
    return (block.start_s + block.leader_s) * rate_hz +
           cycles * decode::kLowCycleSamples * rate_hz / decode::kNominalRateHz * block.speed;
}

TEST(Streaming, EachBlockThroughAStrongEchoComesOutWithin100MsOfItsEnd) {
    // The hardest path of the acoustic tables: an echo of 36 ms at 70 %, at 48 kHz.
    if (!testing_support::have_sox()) GTEST_SKIP() << "sox is not installed";
    const testing_support::TempDir dir;
    ASSERT_TRUE(
        synth::write_wav_u8(dir.path("sent.wav"), synth::message_samples(synth::test_message())));
    ASSERT_EQ(
        testing_support::run_command(
            "sox -R -D " + testing_support::quoted(dir.path("sent.wav")) + " -r 48000 -b 16 " +
            testing_support::quoted(dir.path("heard.wav")) + " vol 0.55 echo 1 1 36 0.7")
            .status,
        0);
    int rate = 0;
    const std::vector<float> heard = synth::read_audio(dir.path("heard.wav"), &rate);
    ASSERT_EQ(rate, 48000);
    const decode::Recording whole = decode::decode_samples(heard, rate);
    ASSERT_FALSE(whole.blocks.empty());

    decode::Receiver receiver(rate, 1);
    const size_t piece = static_cast<size_t>(rate) / 100;
    std::vector<decode::DecodedBlock> streamed;
    double latest_s = 0;
    int less_echo = 0;
    for (size_t at = 0; at < heard.size(); at += piece) {
        const size_t n = std::min(piece, heard.size() - at);
        receiver.feed(std::span(heard).subspan(at, n));
        for (const decode::DecodedBlock& block : receiver.take_blocks()) {
            latest_s = std::max(latest_s,
                                (static_cast<double>(at + n) - last_burst_end(block, rate)) / rate);
            less_echo += block.read_by == decode::ReadBy::kLessEcho;
            streamed.push_back(block);
        }
    }
    receiver.end();
    for (const decode::DecodedBlock& block : receiver.take_blocks()) streamed.push_back(block);
    EXPECT_GT(less_echo, 0) << "no block was read less its echo: the case is not the one meant";
    EXPECT_LE(latest_s, 0.1);
    ASSERT_EQ(streamed.size(), whole.blocks.size());
    for (size_t k = 0; k < streamed.size(); ++k) {
        EXPECT_EQ(streamed[k].frame, whole.blocks[k].frame) << "block " << k;
        EXPECT_EQ(streamed[k].status, whole.blocks[k].status) << "block " << k;
    }
}

}  // namespace
