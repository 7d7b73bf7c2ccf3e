// A doubtful block (its checksum holds, its reading is not sure): shown as such in the text, the
// JSON and the sign picture, never counted good, kept when a stream lets its blocks go; and a
// recording that makes one, kept as a fixture for the web page's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "decode/decoder.h"
#include "decode/recordings.h"
#include "decode/report.h"
#include "decode/signal_synth.h"
#include "message/sign_picture.h"
#include "support/programs.h"
#include "support/test_files.h"

namespace {

// Decodes a clean message and then changes just the status and certainty of block 4. Its columns
// stay as sent, so the tests can compare them with the message, and the reporting is tested
// without depending on how the decoder comes to doubt a block.
decode::Recording with_block_4_doubtful() {
    decode::Recording recording = decode::decode_samples(
        synth::to_float(synth::message_samples(synth::test_message())), synth::kRateHz);
    EXPECT_TRUE(recording.complete());
    for (decode::DecodedBlock& block : recording.blocks)
        if (block.index == 4) {
            block.status = decode::BlockStatus::kDoubtful;
            block.certainty = 1.5;
        }
    return recording;
}

// Runs twice, with the blocks held and after drop_blocks, because the verdict, the missing list
// and the sign must come out the same when a stream no longer keeps its blocks.
TEST(DoubtfulBlock, IsShownAsDoubtfulAndNotCountedGood) {
    for (const bool dropped : {false, true}) {
        decode::Recording recording = with_block_4_doubtful();
        // A copy, not a reference: the text and JSON checks below still use the block after
        // drop_blocks has let the recording's own go.
        const decode::DecodedBlock block = recording.blocks[4];
        if (dropped) recording.drop_blocks();  // as a long stream does
        EXPECT_FALSE(recording.complete());
        EXPECT_EQ(recording.missing(), std::vector<int>{4});
        const auto doubtful = recording.sign_doubtful();
        EXPECT_EQ(std::count(doubtful.begin(), doubtful.end(), true), 1);
        EXPECT_TRUE(doubtful[4]);
        const decode::SignColumns sign = recording.sign(), with = recording.sign(true);
        const synth::Message sent = synth::test_message();
        for (int c = 0; c < 24; ++c) {
            // Screen 4 covers columns 96 to 119. By default they read as 0, so a caller that
            // doesn't ask for doubtful screens gets none of their dots; sign(true) hands over the
            // columns as they were read.
            EXPECT_EQ(sign[4 * 24 + c], 0) << "a doubtful screen is not good";
            EXPECT_EQ(with[4 * 24 + c], sent[4 * 24 + c]) << "its columns as read, when asked";
        }
        EXPECT_NE(decode::text_summary("x", recording).find("\nincomplete: no good block 4\n"),
                  std::string::npos);
        const std::vector<std::string> why = decode::why_incomplete(recording);
        ASSERT_EQ(why.size(), 1u);
        EXPECT_EQ(why[0].rfind("block 4 is doubtful: the checksum holds", 0), 0u) << why[0];
        const std::string text = decode::text_block(block);
        EXPECT_NE(text.find("checksum ok"), std::string::npos) << text;
        EXPECT_NE(text.find("-- doubtful: its checksum holds"), std::string::npos) << text;
        EXPECT_NE(text.find("(certainty 1.5)"), std::string::npos) << text;
        const std::string line = decode::json_block_line(block);
        EXPECT_NE(line.find("\"checksum_ok\": true, \"status\": \"doubtful\""), std::string::npos)
            << line;
        // The closing brace in the pattern makes certainty the last field of the block's object.
        EXPECT_NE(line.find("\"certainty\": 1.5}"), std::string::npos) << line;
        EXPECT_NE(decode::json_summary_line("x", recording).find("\"verdict\": \"incomplete\""),
                  std::string::npos);
    }
}

// The same dots are drawn twice, differing only in the doubtful flags. With 0x7F in each column
// all seven rows are lit, and no screen is marked known, so a lit pixel can come only from the
// doubtful screen.
TEST(DoubtfulBlock, TheSignPictureShowsItsDotsFramedInAmber) {
    message::SignDots dots{};
    dots.fill(0x7F);
    message::ScreensKnown known{}, doubtful{};
    doubtful[4] = true;
    const message::SignPicture picture = message::draw_sign(dots, known, doubtful);
    const message::SignPicture plain = message::draw_sign(dots, known);
    const auto count = [](const message::SignPicture& p, std::uint8_t colour) {
        return std::count(p.pixels.begin(), p.pixels.end(), colour);
    };
    EXPECT_GT(count(picture, message::kSignDoubtful), 0);
    EXPECT_EQ(count(plain, message::kSignDoubtful), 0);
    // Screen 4's dots are drawn lit as read, the others not received.
    EXPECT_GT(count(picture, message::kSignLit), 0);
    EXPECT_EQ(count(plain, message::kSignLit), 0);
    // Fewer and not zero, since just screen 4 leaves the "not received" colour while the other
    // screens keep it.
    EXPECT_LT(count(picture, message::kSignUnknown), count(plain, message::kSignUnknown));
}

// The recording of synth::message_samples_with_ambiguous_block(test_message(), 4), kept for the
// web page's tests (Chromium's fake microphone plays a WAV file).
const std::string kAmbiguousFixture =
    std::string(QUELM_SOURCE_DIR) + "/tests/decode/fixtures/doubtful_block_4.wav";

TEST(DoubtfulBlock, TheFixtureIsTheAmbiguousPairsRecording) {
    // QUELM_MAKE_FIXTURES=1 writes it again.
    const bool make = std::getenv("QUELM_MAKE_FIXTURES") != nullptr;
    // When making, the fixture itself is the target, so the comparison below reads one file twice
    // and passes. Otherwise the generator's output goes to a scratch file and the stored fixture
    // stays untouched.
    const std::string made =
        make ? kAmbiguousFixture : recordings::scratch_path("doubtful_block_4.wav");
    ASSERT_TRUE(synth::write_wav_u8(
        made, synth::message_samples_with_ambiguous_block(synth::test_message(), 4)));
    // Compared inside EXPECT_TRUE so that a mismatch prints the hint below and not the contents of
    // two WAV files.
    EXPECT_TRUE(testing_support::read_file(made) == testing_support::read_file(kAmbiguousFixture))
        << kAmbiguousFixture << " is not what the generator makes; QUELM_MAKE_FIXTURES=1 "
        << "./quelm_tests --gtest_filter='DoubtfulBlock.TheFixture*' writes it again";
}

TEST(DoubtfulBlock, QuelmDecodeReportsTheAmbiguousBlockDoubtfulAndExits1) {
    const std::string wav = testing_support::quoted(kAmbiguousFixture);
    const auto text = testing_support::run_decoder(wav);
    EXPECT_EQ(text.status, 1) << text.out;
    EXPECT_NE(text.out.find("checksum ok, start 3.943 s\n  -- doubtful: its checksum holds"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("incomplete: no good block 4\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("why: block 4 is doubtful: the checksum holds"), std::string::npos)
        << text.out;
    // As one document for a file, as JSON Lines for a stream.
    for (const std::string& input : {wav, "- < " + wav}) {
        const auto json = testing_support::run_decoder("--json " + input);
        EXPECT_EQ(json.status, 1) << input;
        EXPECT_NE(json.out.find("\"verdict\": \"incomplete\""), std::string::npos) << json.out;
        int doubtful = 0, good = 0;
        // Walks through the status fields of the output. The key with its opening quote is 11
        // characters long, so the value starts at at + 11 and runs to the next quote; ++at keeps
        // the search from finding the same field again.
        for (size_t at = 0; (at = json.out.find("\"status\": \"", at)) != std::string::npos; ++at) {
            const size_t from = at + 11;
            const std::string status = json.out.substr(from, json.out.find('"', from) - from);
            doubtful += status == "doubtful";
            good += status == "ok";
        }
        EXPECT_EQ(doubtful, 1) << input;
        EXPECT_EQ(good, 11) << input;
        // Searches that start from this position skip blocks 0 to 3, so an earlier block cannot
        // satisfy them.
        const size_t block = json.out.find("\"index\": 4,");
        ASSERT_NE(block, std::string::npos);
        // Ties the doubtful status to block 4: the first doubtful entry in the whole output must
        // sit exactly where the first checksum_ok after block 4's index does. A doubtful block
        // elsewhere would give two different positions.
        EXPECT_EQ(json.out.find("\"checksum_ok\": true, \"status\": \"doubtful\""),
                  json.out.find("\"checksum_ok\"", block))
            << json.out;
        // What was read is what was sent; the receiver cannot know that, so it is not good.
        std::string columns;
        for (const uint8_t column : synth::screen(synth::test_message(), 4))
            columns += (columns.empty() ? "" : ", ") + std::to_string(column);
        // The pattern ends at "]" without a brace, as a doubtful block has its certainty after the
        // columns.
        EXPECT_NE(json.out.find("\"columns\": [" + columns + "]", block), std::string::npos);
    }
}

}  // namespace
