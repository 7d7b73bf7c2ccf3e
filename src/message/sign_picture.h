// The message as the sign shows it: every column's seven dots as lit and unlit LEDs on black,
// the twelve screens apart from each other with their numbers (0 to 11) under them. The editor
// draws it from the columns it sends and the receiver from the columns it received, through
// this one drawing, so that the two pictures of one transfer are the same. Only the dots count:
// the character-start markers are not sent, and are not drawn.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "data_area.h"

namespace message {

struct PaletteColour {
    std::uint8_t r, g, b;
};

// The colours of a sign picture, by index.
enum SignColour : std::uint8_t {
    kSignBlack = 0,
    kSignUnlit,
    kSignLit,
    kSignLitCore,  // the bright middle of a lit LED
    kSignNumber,
    kSignUnknown,   // a screen of which no good block was received: neither lit nor unlit
    kSignDoubtful,  // the frame around a doubtful screen and its number
    kSignColours
};
inline constexpr std::array<PaletteColour, kSignColours> kSignPalette = {{
    {0x00, 0x00, 0x00},
    {0x3A, 0x12, 0x0C},
    {0xF0, 0x30, 0x18},
    {0xFF, 0xB0, 0x90},
    {0xA0, 0xA0, 0xA0},
    {0x30, 0x30, 0x30},
    {0xF0, 0xC0, 0x00},
}};

// A picture of palette indexes, row by row from the top.
struct SignPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

using SignDots = std::array<std::uint8_t, kColumns>;  // bits 0 (top) to 6 of every column
using ScreensKnown = std::array<bool, kScreens>;

inline constexpr ScreensKnown kEveryScreen = [] {
    ScreensKnown all{};
    all.fill(true);
    return all;
}();

// The whole sign, its twelve screens side by side. A screen not `known` is drawn as not
// received; a `doubtful` one (whose block's checksum held but whose reading was not sure) shows
// its dots as read, framed and numbered in amber.
SignPicture draw_sign(const SignDots& dots, const ScreensKnown& known = kEveryScreen,
                      const ScreensKnown& doubtful = {});

// Screen `screen` (0 to 11) alone, as the sign shows it while that block is on display: one
// frame of the animated picture.
SignPicture draw_screen(const SignDots& dots, int screen, const ScreensKnown& known = kEveryScreen,
                        const ScreensKnown& doubtful = {});

}  // namespace message
