// The sign drawn as dots: where a lit, an unlit and an unreceived LED fall, and the screens
// apart from each other.
#include "message/sign_picture.h"

#include <gtest/gtest.h>

namespace {

using message::SignPicture;

std::uint8_t at(const SignPicture& picture, int x, int y) {
    return picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
}

TEST(SignPicture, DotsFallOnTheirLedsScreenByScreen) {
    message::SignDots dots{};
    dots[0] = 0x01;        // screen 0, column 0, top dot
    dots[24 + 23] = 0x40;  // screen 1, column 23, bottom dot
    message::ScreensKnown known = message::kEveryScreen;
    known[11] = false;
    const SignPicture sign = message::draw_sign(dots, known);
    // LEDs 6 pixels apart, 12 pixels of margin and of gap between the 144-pixel screens.
    EXPECT_EQ(sign.width, 2 * 12 + 12 * 143 + 11 * 12);
    const auto led = [&](int screen, int column, int row) {
        return at(sign, 12 + screen * (143 + 12) + column * 6 + 2, 12 + row * 6 + 2);
    };
    EXPECT_EQ(led(0, 0, 0), message::kSignLit);
    EXPECT_EQ(led(0, 1, 0), message::kSignUnlit);
    EXPECT_EQ(led(0, 0, 1), message::kSignUnlit);
    EXPECT_EQ(led(1, 23, 6), message::kSignLit);
    EXPECT_EQ(led(1, 23, 5), message::kSignUnlit);
    EXPECT_EQ(led(11, 0, 0), message::kSignUnknown);
    EXPECT_EQ(at(sign, 12 + 143 + 5, 12 + 2), message::kSignBlack) << "the gap between screens";
    // A screen alone is the same as its part of the whole sign.
    const SignPicture screen = message::draw_screen(dots, 1, known);
    for (int y = 0; y < sign.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            ASSERT_EQ(at(screen, x, y), at(sign, x + 143 + 12, y)) << x << "," << y;
}

}  // namespace
