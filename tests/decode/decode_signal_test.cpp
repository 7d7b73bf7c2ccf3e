// The receiver on synthesized signals in memory: whole messages, odd frames, cut transfers,
// signals that are not transfers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "decode/decoder.h"
#include "decode/signal_synth.h"

namespace {

using decode::BlockStatus;
using decode::Recording;

// Takes the one-call route through the decoder at the synthesizer's own rate. The streaming tests
// further down feed a Decoder or a Receiver themselves.
Recording decode_u8(const std::vector<uint8_t>& samples) {
    return decode::decode_samples(synth::to_float(samples), synth::kRateHz);
}

// The first vector is taken by value and extended, so the caller's copy stays as it was.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The value missing() should have when no block from this index on is good: 5 gives 5 to 11, and
// 12 would give an empty list.
std::vector<int> all_indices_from(int first) {
    std::vector<int> indices;
    for (int i = first; i < 12; ++i) indices.push_back(i);
    return indices;
}

TEST(DecodeSignal, CleanMessageGivesEveryScreenWhereItStarts) {
    const synth::Message message = synth::test_message();
    const Recording recording = decode_u8(synth::message_samples(message));
    // The count has to be asserted, since the loop indexes twelve blocks and would read past the
    // end if fewer were found.
    ASSERT_EQ(recording.blocks.size(), 12u);
    const std::vector<size_t> offsets = synth::block_offsets(message);
    for (int b = 0; b < 12; ++b) {
        const decode::DecodedBlock& block = recording.blocks[b];
        EXPECT_EQ(block.status, BlockStatus::kOk) << "block " << b;
        EXPECT_EQ(block.index, b);
        EXPECT_EQ(block.control, b == 11 ? 0xFB : 0xD0 + b);
        EXPECT_EQ(block.last, b == 11);
        EXPECT_TRUE(block.checksum_ok);
        EXPECT_EQ(block.image.dots, synth::screen(message, b)) << "block " << b;
        // Half a millisecond is about 5.5 samples at 11025 Hz, so a start that is off by even one
        // cycle of the high tone, 8 samples, fails.
        EXPECT_NEAR(block.start_s, offsets[b] / 11025.0, 0.0005) << "block " << b;
        EXPECT_NEAR(block.speed, 1.0, 0.002);
    }
    EXPECT_TRUE(recording.complete());
    EXPECT_EQ(recording.sign(), message);
    // A block's length depends on its bits, so the end of the recording is held only to a quarter
    // of a second.
    EXPECT_NEAR(recording.duration_s, offsets.back() / 11025.0 + 1.0, 0.25);
}

// A frame that was heard in full must come back byte for byte whatever its verdict; status and
// index then say whether it can be used. The index is -1 when the control byte names no block.
TEST(DecodeSignal, EveryFrameIsReadAsSentAndChecked) {
    struct Case {
        const char* name;
        synth::Frame frame;
        BlockStatus status;
        int index;
    };
    // A zero bit is a lit dot. The checksum is the XOR of bytes 1 to 22, without the sync byte:
    // here 0xD0 with 21 zeros stays 0xD0.
    synth::Frame lit{};  // block 0, every dot lit: the shortest block
    lit[0] = 0xAA;
    lit[1] = lit[23] = 0xD0;
    // The 21 data bytes of 0xFF XOR to 0xFF, and 0xFB ^ 0xFF gives the checksum 0x04.
    synth::Frame blank{};  // block 11, nothing lit: the longest
    blank.fill(0xFF);
    blank[0] = 0xAA;
    blank[1] = 0xFB;
    blank[23] = 0x04;
    // One flipped bit in the checksum byte. The control byte is untouched, so the block is still
    // reported as index 11.
    synth::Frame bad_checksum = blank;
    bad_checksum[23] ^= 0x80;
    // Blocks 0 to 10 use 0xD0 to 0xDA and the last uses 0xFB, so 0xDC names none of them. The
    // matching checksum shows that the control byte is judged in its own right.
    synth::Frame bad_control = lit;  // 0xDC with a checksum that holds
    bad_control[1] = bad_control[23] = 0xDC;
    // Both control byte and checksum are wrong here, and the expected status is kBadControl: the
    // control byte is judged first.
    synth::Frame ones{};  // every data byte at its longest, a wrong checksum
    ones.fill(0xFF);
    ones[0] = 0xAA;
    // The checksum holds by itself, since zeros XOR to zero, and again the control byte decides.
    synth::Frame zeros{};  // every data byte at its shortest
    zeros[0] = 0xAA;
    const Case cases[] = {
        {"all lit", lit, BlockStatus::kOk, 0},
        {"blank last", blank, BlockStatus::kOk, 11},
        {"bad checksum", bad_checksum, BlockStatus::kBadChecksum, 11},
        {"bad control", bad_control, BlockStatus::kBadControl, -1},
        {"all ones", ones, BlockStatus::kBadControl, -1},
        {"all zeros", zeros, BlockStatus::kBadControl, -1},
    };
    for (const Case& c : cases) {
        const Recording recording = decode_u8(synth::block_samples(c.frame));
        ASSERT_EQ(recording.blocks.size(), 1u) << c.name;
        const decode::DecodedBlock& block = recording.blocks[0];
        EXPECT_EQ(block.frame, c.frame) << c.name;
        EXPECT_EQ(block.bytes_received, 24) << c.name;
        EXPECT_EQ(block.status, c.status) << c.name;
        EXPECT_EQ(block.index, c.index) << c.name;
        // A single block cannot make a sign, even when it is good.
        EXPECT_FALSE(recording.complete());
    }
}

// Covers bit patterns that no real message would send. Control and checksum bytes are random as
// well, so status is not looked at, just the bytes. The fixed seed makes a failing trial
// repeatable.
TEST(DecodeSignal, RandomFramesAreReadBitForBit) {
    std::mt19937 random(24);
    for (int trial = 0; trial < 100; ++trial) {
        synth::Frame frame{};
        for (uint8_t& byte : frame) byte = random() & 0xFF;
        frame[0] = 0xAA;
        const Recording recording = decode_u8(synth::block_samples(frame));
        ASSERT_EQ(recording.blocks.size(), 1u) << "trial " << trial;
        EXPECT_EQ(recording.blocks[0].frame, frame) << "trial " << trial;
    }
}

TEST(DecodeSignal, ABlockNeedsItsSyncByte) {
    // 0xAB, 0x2A and 0xA8 each differ from 0xAA in a single bit: the last, the first and the
    // second last. A wrong sync byte must give no block at all, not a bad one.
    for (uint8_t sync : {0x00, 0xAB, 0x2A, 0xA8, 0xFF}) {
        synth::Frame frame{};
        frame.fill(0xFF);
        frame[0] = sync;
        EXPECT_TRUE(decode_u8(synth::block_samples(frame)).blocks.empty()) << int(sync);
    }
}

TEST(DecodeSignal, ATransferCutShortKeepsTheBlocksBeforeTheCut) {
    const synth::Message message = synth::test_message();
    const std::vector<uint8_t> whole = synth::message_samples(message);
    const size_t block5 = synth::block_offsets(message)[5];
    // The first sample of the sync byte, after 2048 samples of leader and an 88-sample lead-in
    // burst.
    const size_t tones = block5 + 2048 + 88;
    const std::vector<uint8_t> block = synth::block_samples(synth::frame_for(message, 5));
    struct Case {
        const char* name;
        size_t cut;
        // A value of -2 means that block 5 is found but the number of bytes is not checked.
        int incomplete_bytes;  // -1: block 5 not found at all
    };
    // The sync byte 0xAA is four pairs of 4 * 16 + 3 * 8 = 88 samples, 352 in all, so a cut at 200
    // leaves it unfinished. The control byte 0xD5 takes 112 + 3 * 80 = 352 too, so 400 samples
    // past the sync byte falls 48 into the third byte, with two received. In the last case 600
    // samples span the closing burst and tail, and 100 more reach into the checksum byte, which
    // lasts at least 224.
    const Case cases[] = {
        {"in the leader", block5 + 1000, -1},
        {"in the lead-in burst", block5 + 2048 + 84, 0},
        {"in the sync byte", tones + 200, 0},
        {"after the control byte", tones + 352 + 400, 2},
        {"in the image", block5 + block.size() / 2, -2},
        {"in the checksum byte", block5 + block.size() - 600 - 100, 23},
    };
    for (const Case& c : cases) {
        const Recording recording = decode_u8({whole.begin(), whole.begin() + c.cut});
        ASSERT_GE(recording.blocks.size(), 5u) << c.name;
        for (int b = 0; b < 5; ++b) EXPECT_EQ(recording.blocks[b].status, BlockStatus::kOk);
        EXPECT_FALSE(recording.complete());
        // The cut block counts as missing along with those never sent.
        EXPECT_EQ(recording.missing(), all_indices_from(5)) << c.name;
        if (c.incomplete_bytes == -1) {
            EXPECT_EQ(recording.blocks.size(), 5u) << c.name;
            continue;
        }
        ASSERT_EQ(recording.blocks.size(), 6u) << c.name;
        const decode::DecodedBlock& cut = recording.blocks[5];
        EXPECT_EQ(cut.status, BlockStatus::kIncomplete) << c.name;
        if (c.incomplete_bytes >= 0) {
            EXPECT_EQ(cut.bytes_received, c.incomplete_bytes) << c.name;
        }
        EXPECT_FALSE(cut.checksum_ok);
        // What did arrive is right, and reported as known.
        for (int i = 0; i < cut.bytes_received; ++i)
            EXPECT_EQ(cut.frame[i], synth::frame_for(message, 5)[i]) << c.name << " byte " << i;
        // The control byte is the second one, so the index is known from two bytes on.
        if (cut.bytes_received >= 2) {
            EXPECT_EQ(cut.index, 5) << c.name;
        }
        const decode::ScreenColumns screen = synth::screen(message, 5);
        // A dot may be set only where its known bit is set: with a column of 0x7F and known bits
        // 0x0F, dots must be 0x0F. Dots that never arrived stay 0 and are not guessed.
        for (int col = 0; col < 24; ++col)
            EXPECT_EQ(cut.image.dots[col], screen[col] & cut.image.known[col]) << c.name;
    }
}

TEST(DecodeSignal, ARetryAfterAnAbortCompletesTheSign) {
    const synth::Message first = synth::test_message();
    synth::Message second = first;
    // Column 30 lies in screen 1, which holds columns 24 to 47. Block 1 is good in both attempts
    // but differs, so comparing the sign with the second message shows which one was used.
    second[30] ^= 0x7F;  // screen 1 differs in the retry
    const std::vector<uint8_t> aborted = synth::message_samples(first, 3);
    // The last 5000 samples go. About 600 of them are closing burst and tail, so the cut falls
    // among the tones of the third block and leaves it incomplete. One second at the middle level
    // then separates the attempts.
    std::vector<uint8_t> samples(aborted.begin(), aborted.end() - 5000);
    samples = concat(samples, std::vector<uint8_t>(11025, 127));
    samples = concat(samples, synth::message_samples(second));
    const Recording recording = decode_u8(samples);
    // Three blocks from the aborted attempt and twelve from the retry; the bad one is kept in the
    // list and does not hold back complete().
    ASSERT_EQ(recording.blocks.size(), 15u);
    EXPECT_EQ(recording.blocks[2].status, BlockStatus::kIncomplete);
    EXPECT_TRUE(recording.complete());
    EXPECT_EQ(recording.sign(), second);  // the later block of an index wins
}

TEST(DecodeSignal, SignalsThatAreNotTransfersGiveNoBlocks) {
    const auto tone = [](double hz, size_t n) {
        std::vector<float> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(0.9f * std::sin(2 * std::numbers::pi * hz * i / synth::kRateHz));
        return out;
    };
    std::mt19937 random(1);
    std::normal_distribution<float> gauss(0, 0.3f);
    std::vector<float> noise(3 * 11025);
    for (float& s : noise) s = gauss(random);
    // Data bursts without a block's opening: the second halves of four blocks, with their
    // quiet tails between them.
    const synth::Message message = synth::test_message();
    // Each half starts in the middle of the frame, so there are real tone bursts at the right
    // pitches and even quiet gaps, but no lead-in and sync byte in front of them.
    std::vector<uint8_t> data_only;
    for (int b = 3; b < 7; ++b) {
        const std::vector<uint8_t> block = synth::block_samples(synth::frame_for(message, b));
        data_only.insert(data_only.end(), block.begin() + block.size() / 2, block.end());
    }
    struct Case {
        const char* name;
        std::vector<float> samples;
        size_t blocks;
    };
    // The two tones are 11025 / 16 and 11025 / 8 Hz, exactly the pitches of a transfer but without
    // its bursts.
    const std::vector<Case> cases = {
        {"nothing", {}, 0},
        {"one sample", {0.5f}, 0},
        {"digital silence", std::vector<float>(22050, 0.0f), 0},
        {"DC", std::vector<float>(22050, -0.33f), 0},
        {"white noise", noise, 0},
        {"low tone", tone(689.0625, 22050), 0},
        {"high tone", tone(1378.125, 22050), 0},
        {"full-scale square wave",
         [] {
             std::vector<float> square(22050);
             // Changing sign each 8 samples gives a period of 16, the pitch of the low tone, at
             // full scale.
             for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 8) % 2 ? 1.0f : -1.0f;
             return square;
         }(),
         0},
        {"data bursts without an opening", synth::to_float(data_only), 0},
    };
    for (const Case& c : cases) {
        const Recording recording = decode::decode_samples(c.samples, synth::kRateHz);
        EXPECT_EQ(recording.blocks.size(), c.blocks) << c.name;
        EXPECT_EQ(recording.missing(), all_indices_from(0)) << c.name;
        // Finding nothing is a normal result and leaves problem empty; that field is for input
        // that cannot be decoded at all, such as the rates tested below.
        EXPECT_TRUE(recording.problem.empty()) << c.name;
    }
}

TEST(DecodeSignal, ABlockIsFoundWithItsLeaderCutOrMissing) {
    const synth::Message message = synth::test_message();
    const std::vector<uint8_t> whole = synth::message_samples(message);
    const std::vector<size_t> offsets = synth::block_offsets(message);
    std::mt19937 random(16);
    struct Case {
        const char* name;
        std::vector<uint8_t> samples;
        int short_block;  // the block whose leader is short; -1 for none
        double leader_s;  // the quiet it has left
    };
    const auto from = [&](size_t start) {
        return std::vector<uint8_t>(whole.begin() + start, whole.end());
    };
    std::vector<uint8_t> without_leader5 = whole;  // block 5 straight after block 4's tail
    // Removes exactly the 2048 leader samples, so the lead-in burst follows the previous block's
    // tail directly.
    without_leader5.erase(without_leader5.begin() + offsets[5],
                          without_leader5.begin() + offsets[5] + 2048);
    std::vector<uint8_t> noisy_leader5 = whole;  // a leader drowned in noise
    // Bytes from the whole 0 to 255 range replace the leader and nothing else, so the lead-in
    // burst and the frame stay intact.
    for (size_t i = 0; i < 2048; ++i)
        noisy_leader5[offsets[5] + i] = static_cast<uint8_t>(random() & 0xFF);
    // The expected quiet is what remains of 2048 samples: 2048 - 500 = 1548, 2048 - 1103 = 945,
    // and 48. Starting on the last sample leaves one, taken as 0. With the leader removed, the
    // previous block's tail is the quiet that is measured.
    const std::vector<Case> cases = {
        {"whole", whole, -1, 0},
        {"started 0.045 s into the leader", from(500), 0, 1548 / 11025.0},
        {"started 0.1 s into the leader", from(1103), 0, 945 / 11025.0},
        {"started 0.18 s into the leader", from(2000), 0, 48 / 11025.0},
        {"started on the leader's last sample", from(2047), 0, 0},
        {"leader of block 5 missing", without_leader5, 5, 511 / 11025.0},  // block 4's tail
        {"leader of block 5 noise", noisy_leader5, 5, 0},
    };
    for (const Case& c : cases) {
        const Recording recording = decode_u8(c.samples);
        ASSERT_EQ(recording.blocks.size(), 12u) << c.name;
        EXPECT_TRUE(recording.complete()) << c.name;
        EXPECT_EQ(recording.sign(), message) << c.name;
        for (int b = 0; b < 12; ++b) {
            const decode::DecodedBlock& block = recording.blocks[b];
            // With short_block at -1 no index matches, so none of the blocks may be marked short.
            // In the other cases one block is marked, and its neighbours are not affected.
            EXPECT_EQ(block.leader_short, b == c.short_block) << c.name << ", block " << b;
            if (b == c.short_block) {
                // The tolerance is about 132 samples for a damaged leader, against about 11 for a
                // whole one in the other branch.
                EXPECT_NEAR(block.leader_s, c.leader_s, 0.012) << c.name;
            } else {
                EXPECT_NEAR(block.leader_s, 2048 / 11025.0, 0.001) << c.name << ", block " << b;
            }
        }
    }
}

TEST(DecodeSignal, ABlockEndingInSilenceIsDecidedWithoutMoreInput) {
    // One block fed in small chunks, then digital silence: the block comes out as soon as its
    // closing burst has died away, not at the end of the input.
    const synth::Message message = synth::test_message();
    const std::vector<float> block =
        synth::to_float(synth::block_samples(synth::frame_for(message, 11)));
    decode::Decoder decoder(synth::kRateHz);
    size_t fed = 0;
    std::vector<decode::DecodedBlock> taken;
    const std::vector<float> silence(64, 0.0f);
    // Blocks are asked for after each chunk and the loop ends as soon as one comes out, so fed
    // tells how much input the decision took. It counts the last chunk as a full 64, which can add
    // up to 63 samples.
    for (size_t at = 0; at < block.size() && taken.empty(); at += 64) {
        decoder.feed(std::span(block).subspan(at, std::min<size_t>(64, block.size() - at)));
        fed = at + 64;
        taken = decoder.take_blocks();
    }
    // At most 100 chunks, 6400 samples, so a decoder that never decides fails the test instead of
    // hanging it.
    for (int i = 0; i < 100 && taken.empty(); ++i) {
        decoder.feed(silence);
        fed += silence.size();
        taken = decoder.take_blocks();
    }
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].status, BlockStatus::kOk);
    EXPECT_TRUE(taken[0].last);
    // The block's tones end 511 samples of tail (less a byte) before its end.
    EXPECT_LT(fed, block.size() + 256) << "decided " << fed - block.size() << " samples late";
    // A block handed out by take_blocks must not be given again by finish.
    EXPECT_TRUE(decoder.finish().blocks.empty());
}

TEST(DecodeSignal, TheReceiverPicksTheChannelThatCarriesTheSignal) {
    const synth::Message message = synth::test_message();
    const std::vector<float> mono = synth::to_float(synth::message_samples(message));
    std::mt19937 random(3);
    std::normal_distribution<float> hiss(0, 0.01f);
    // Three channels: hiss, the signal, the signal again at lower gain.
    std::vector<float> interleaved;
    for (float s : mono) {
        interleaved.push_back(hiss(random));
        interleaved.push_back(s);
        interleaved.push_back(0.5f * s);
    }
    // asked counts channels from 1, and 0 leaves the choice to the receiver. decoded is the
    // channel it should then report: of the two that carry the signal, the stronger one.
    struct Case {
        int asked;
        int decoded;
        size_t blocks;
    };
    // Asking for channel 1 gives the hiss and no blocks: an explicit request is obeyed even when
    // another channel has the signal. Channel 3 shows that half the gain is enough by itself.
    for (const Case& c : {Case{0, 2, 12}, Case{1, 1, 0}, Case{2, 2, 12}, Case{3, 3, 12}}) {
        decode::Receiver receiver(synth::kRateHz, 3, c.asked);
        std::vector<decode::DecodedBlock> blocks;
        // Chunks are whole multiples of three samples, so each one begins on the first channel.
        for (size_t at = 0; at < interleaved.size(); at += 3 * 4096) {
            receiver.feed(std::span(interleaved)
                              .subspan(at, std::min<size_t>(3 * 4096, interleaved.size() - at)));
            for (const auto& block : receiver.take_blocks()) blocks.push_back(block);
        }
        // end() lets the receiver settle what it still holds, so blocks have to be taken once more
        // afterwards or the last ones could be lost.
        receiver.end();
        for (const auto& block : receiver.take_blocks()) blocks.push_back(block);
        EXPECT_EQ(receiver.channel(), c.decoded) << "asked for " << c.asked;
        EXPECT_EQ(blocks.size(), c.blocks) << "asked for " << c.asked;
    }
}

TEST(DecodeSignal, RatesThatCannotCarryTheTonesAreNamed) {
    const std::vector<float> samples =
        synth::to_float(synth::message_samples(synth::test_message(), 1));
    // NaN is false in any comparison with a bound, so a check that merely asks whether the rate is
    // too low or too high would let it through. The others are zero, negative, just too low, too
    // high and infinite.
    for (double rate_hz :
         {0.0, -11025.0, 1.0, 3999.0, 2e6, std::nan(""), std::numeric_limits<double>::infinity()}) {
        const Recording recording = decode::decode_samples(samples, rate_hz);
        EXPECT_TRUE(recording.blocks.empty()) << rate_hz;
        EXPECT_NE(recording.problem.find("sample rate"), std::string::npos) << rate_hz;
    }
}

TEST(DecodeSignal, StreamingInAnyChunksGivesTheSameBlocks) {
    // Three transfers back to back, long enough for the decoder to let go of what it has read.
    const std::vector<uint8_t> one = synth::message_samples(synth::test_message());
    const std::vector<float> samples = synth::to_float(concat(concat(one, one), one));
    const Recording whole = decode::decode_samples(samples, synth::kRateHz);
    // Three times twelve blocks, not merged by index: the list keeps repeats, and only the sign
    // picks among them.
    ASSERT_EQ(whole.blocks.size(), 36u);
    for (const decode::DecodedBlock& block : whole.blocks)
        EXPECT_EQ(block.status, BlockStatus::kOk) << block.start_s;
    // One sample at a time puts a chunk edge at each possible place, 7 fits neither tone's cycle
    // of 16 or 8 samples, and 100000 holds several blocks at once.
    for (size_t chunk : {1u, 7u, 4096u, 100000u}) {
        decode::Decoder decoder(synth::kRateHz);
        for (size_t at = 0; at < samples.size(); at += chunk)
            decoder.feed(std::span(samples).subspan(at, std::min(chunk, samples.size() - at)));
        // No blocks were taken along the way, so finish returns the full list to compare.
        const Recording streamed = decoder.finish();
        ASSERT_EQ(streamed.blocks.size(), whole.blocks.size()) << chunk;
        for (size_t b = 0; b < whole.blocks.size(); ++b) {
            EXPECT_EQ(streamed.blocks[b].frame, whole.blocks[b].frame);
            // The start times must agree to within rounding of a double, so a block's position may
            // not depend on where the chunks were split.
            EXPECT_DOUBLE_EQ(streamed.blocks[b].start_s, whole.blocks[b].start_s);
        }
    }
}

}  // namespace
