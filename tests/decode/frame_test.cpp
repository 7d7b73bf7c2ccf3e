// Reading block frames: control bytes, the checksum and the packing of dots into image bytes.
#include "decode/frame.h"

#include <gtest/gtest.h>

#include "decode/signal_synth.h"

namespace {

using decode::FrameBytes;

// A valid control byte is 0xD0 plus the block number, and block 11 also carries the flag 0x20:
// 0xDB + 0x20 = 0xFB. A flag on another block, or block 11 without it, is rejected with -1, and
// then control_is_last is false too.
TEST(Frame, ControlBytesNameTheirBlock) {
    struct Case {
        uint8_t control;
        int index;
        bool last;
    };
    const Case cases[] = {
        {0xD0, 0, false},  {0xD5, 5, false},  {0xDA, 10, false}, {0xFB, 11, true},
        {0xDB, -1, false},  // block 11 without the last-block flag
        {0xF0, -1, false},  // the flag on block 0
        {0xFA, -1, false},  // the flag on block 10
        {0xDC, -1, false}, {0xDF, -1, false}, {0xC0, -1, false}, {0x90, -1, false},
        {0xAA, -1, false}, {0x00, -1, false}, {0xFF, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode::control_index(c.control), c.index) << std::hex << int(c.control);
        EXPECT_EQ(decode::control_is_last(c.control), c.last) << std::hex << int(c.control);
    }
}

// The order matters: the head overwrites the fill, and the checksum goes in last at byte 23.
FrameBytes frame_of(std::initializer_list<uint8_t> head, uint8_t fill, uint8_t checksum) {
    FrameBytes frame;
    frame.fill(fill);
    std::copy(head.begin(), head.end(), frame.begin());
    frame[23] = checksum;
    return frame;
}

TEST(Frame, WorkedExampleOfTheLastBlock) {
    // Screen column 0 has its top dot lit, column 9 its bottom dot, nothing else.
    FrameBytes frame = frame_of({0xAA, 0xFB, 0xFF, 0xBF, 0xFF}, 0xFF, 0xC4);
    // Bytes 2 to 22 hold seven rows of three bytes, bottom row first, and a 0 bit is a lit dot.
    // Byte 20 starts the top row, and 0x7F clears its highest bit, column 0. Byte 3 covers columns
    // 8 to 15 of the bottom row, and 0xBF clears its second bit, column 9. The checksum is the XOR
    // of bytes 1 to 22, without the sync byte: 0xFB ^ 0x3F = 0xC4.
    frame[20] = 0x7F;
    EXPECT_TRUE(decode::checksum_holds(frame));
    const decode::ScreenImage image = decode::frame_image(frame, 24);
    decode::ScreenColumns expected{};
    expected[0] = 0x01;
    expected[9] = 0x40;
    EXPECT_EQ(image.dots, expected);
    decode::ScreenColumns all{};
    all.fill(0x7F);
    EXPECT_EQ(image.known, all);

    frame[23] ^= 0x01;
    EXPECT_FALSE(decode::checksum_holds(frame));
}

TEST(Frame, BlankAndFullyLitScreens) {
    // The 21 image bytes of 0xFF are an odd number, so their XOR is 0xFF, and 0xD0 ^ 0xFF = 0x2F.
    // In the lit screen below they are 0x00 and the checksum equals the control byte.
    const FrameBytes blank = frame_of({0xAA, 0xD0}, 0xFF, 0x2F);
    EXPECT_TRUE(decode::checksum_holds(blank));
    EXPECT_EQ(decode::frame_image(blank, 24).dots, decode::ScreenColumns{});

    const FrameBytes lit = frame_of({0xAA, 0xD5}, 0x00, 0xD5);
    EXPECT_TRUE(decode::checksum_holds(lit));
    decode::ScreenColumns all{};
    all.fill(0x7F);
    EXPECT_EQ(decode::frame_image(lit, 24).dots, all);
}

TEST(Frame, UnpacksWhatTheTransmitterPacks) {
    const synth::Message message = synth::test_message();
    for (int b = 0; b < 12; ++b) {
        const synth::Frame frame = synth::frame_for(message, b);
        EXPECT_TRUE(decode::checksum_holds(frame));
        EXPECT_EQ(decode::frame_image(frame, 24).dots, synth::screen(message, b)) << "block " << b;
    }
}

TEST(Frame, APartialFrameKnowsOnlyTheRowsItReceived) {
    const synth::Message message = synth::test_message();
    const synth::Frame frame = synth::frame_for(message, 5);
    // Bytes 0 to 5: sync, control, the bottom row, and the first group of the next row up.
    const decode::ScreenImage image = decode::frame_image(frame, 6);
    for (int c = 0; c < 24; ++c) {
        // Bytes 2 to 4 give row 6 (0x40) in all 24 columns, and byte 5 adds row 5 (0x20) for
        // columns 0 to 7, hence 0x60 there.
        const uint8_t known = c < 8 ? 0x60 : 0x40;
        EXPECT_EQ(image.known[c], known) << "column " << c;
        // Dots that were not received read as 0, so known is needed to tell them from dark ones.
        EXPECT_EQ(image.dots[c], message[24 * 5 + c] & known) << "column " << c;
    }
    // Two bytes are just sync and control, so no dot is known yet.
    EXPECT_EQ(decode::frame_image(frame, 2).known, decode::ScreenColumns{});
}

}  // namespace
