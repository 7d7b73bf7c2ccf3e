// The block frame of a screen, built by the editor on a real virtual PC after start-up.
#include "transfer/block_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/harness.h"
#include "support/transfer_expect.h"

namespace {

using testing_support::expected_frame;
using testing_support::FrameBytes;
using testing_support::Harness;

constexpr std::uint8_t kControlOf[12] = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5,
                                         0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xFB};

FrameBytes build(Harness& h, int n) {
    h.d().INDEX = static_cast<std::uint8_t>(n);
    build_frame(h.editor());
    FrameBytes frame;
    std::copy_n(&h.d().SYNC, frame.size(), frame.begin());
    return frame;
}

FrameBytes frame_of(std::uint8_t control, std::uint8_t image, std::uint8_t checksum) {
    FrameBytes frame;
    frame.fill(image);
    frame[0] = 0xAA;
    frame[1] = control;
    frame[23] = checksum;
    return frame;
}

TEST(FrameBuild, UniformScreensOfEveryBlock) {
    struct Case {
        std::uint8_t column;
        std::uint8_t image;  // every image byte
        bool checksum_inverted;
    };
    // Blank with and without markers, all lit with and without markers.
    for (const Case c : {Case{0x80, 0xFF, true}, Case{0x00, 0xFF, true}, Case{0x7F, 0x00, false},
                         Case{0xFF, 0x00, false}}) {
        Harness h("");
        std::fill(std::begin(h.d().CHAR_BUF), std::end(h.d().CHAR_BUF), c.column);
        for (int n = 0; n < 12; ++n) {
            const std::uint8_t control = kControlOf[n];
            const std::uint8_t sum = c.checksum_inverted ? control ^ 0xFF : control;
            EXPECT_EQ(build(h, n), frame_of(control, c.image, sum))
                << "column byte 0x" << std::hex << int(c.column) << " block " << std::dec << n;
        }
    }
    // The blank frames of the first and the last block, written out.
    Harness h("");
    EXPECT_EQ(build(h, 0), frame_of(0xD0, 0xFF, 0x2F));
    EXPECT_EQ(build(h, 11), frame_of(0xFB, 0xFF, 0x04));
}

TEST(FrameBuild, WorkedExampleOfTheLastBlock) {
    Harness h("");
    h.d().CHAR_BUF[264] = 0x81;  // marker and top dot, screen column 0
    h.d().CHAR_BUF[273] = 0x40;  // bottom dot only, screen column 9
    FrameBytes expected = frame_of(0xFB, 0xFF, 0xC4);
    expected[2 + 1] = 0xBF;   // frame row 0 (bottom dots), second byte, bit 6
    expected[2 + 18] = 0x7F;  // frame row 6 (top dots), first byte, bit 7
    EXPECT_EQ(build(h, 11), expected);
}

// Random messages: every screen's frame follows the bit rule, whatever the markers, the other
// screens and the bytes a previous frame left; the message itself is only read.
TEST(FrameBuild, RandomMessagesFollowTheBitRuleAndIgnoreMarkersAndOldFrames) {
    Harness h("");
    DataArea& d = h.d();
    std::mt19937 random(6);
    for (int round = 0; round < 20; ++round) {
        for (std::uint8_t& column : d.CHAR_BUF) column = static_cast<std::uint8_t>(random());
        const std::vector<std::uint8_t> message(std::begin(d.CHAR_BUF), std::end(d.CHAR_BUF));
        for (int n = 0; n < 12; ++n) {
            for (std::uint8_t& b : d.SCREEN_BYTE) b = static_cast<std::uint8_t>(random());
            const FrameBytes frame = build(h, n);
            EXPECT_EQ(frame, expected_frame(message, n)) << "round " << round << " block " << n;
            std::uint8_t sum = 0;
            for (int i = 1; i < 24; ++i) sum ^= frame[i];
            EXPECT_EQ(sum, 0);

            for (std::uint8_t& column : d.CHAR_BUF) column ^= 0x80;  // flip every marker
            for (std::uint8_t& b : d.SCREEN_BYTE) b = static_cast<std::uint8_t>(~b);
            EXPECT_EQ(build(h, n), frame) << "markers flipped, round " << round << " block " << n;
            for (std::uint8_t& column : d.CHAR_BUF) column ^= 0x80;
        }
        EXPECT_TRUE(std::equal(message.begin(), message.end(), std::begin(d.CHAR_BUF)));
    }
}

}  // namespace
