// A doubtful block (its checksum holds, its reading is not sure): shown as such in the text, the
// JSON and the sign picture, never counted good, kept when a stream lets its blocks go.
#include <gtest/gtest.h>

#include <algorithm>

#include "decode/decoder.h"
#include "decode/report.h"
#include "decode/signal_synth.h"
#include "message/sign_picture.h"

namespace {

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

TEST(DoubtfulBlock, IsShownAsDoubtfulAndNotCountedGood) {
    for (const bool dropped : {false, true}) {
        decode::Recording recording = with_block_4_doubtful();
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
        EXPECT_NE(line.find("\"certainty\": 1.5}"), std::string::npos) << line;
        EXPECT_NE(decode::json_summary_line("x", recording).find("\"verdict\": \"incomplete\""),
                  std::string::npos);
    }
}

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
    EXPECT_LT(count(picture, message::kSignUnknown), count(plain, message::kSignUnknown));
}

}  // namespace
