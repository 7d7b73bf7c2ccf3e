// The view frame with its screen ticks, the font-selection box, and the two line primitives
// with which these and the cursor are drawn. Every pixel goes through the write-pixel service
// on page 0 in the colour byte COLOUR.
#pragma once

#include <cstdint>

#include "editor.h"

inline constexpr std::uint8_t kFrameColour = 15;
inline constexpr int kFrameLeft = 32;    // first x of the horizontal lines
inline constexpr int kFrameWidth = 576;  // 72 view columns of 8 pixels
inline constexpr int kFrameLeftSide = 31;
inline constexpr int kFrameRightSide = 608;
inline constexpr int kFrameTop = 39;
inline constexpr int kFrameHeight = 245;  // y 39 to 283
inline constexpr int kFrameLines[] = {39, 100, 161, 222, 283};
inline constexpr int kTickColumns[] = {223, 415};  // each tick is two pixels wide, from here
inline constexpr int kFontBoxTop = 292;
inline constexpr int kFontBoxBottom = 336;
inline constexpr int kFontBoxWidth = 61;  // x offset of the right side
inline constexpr int kFontBoxHeight = 45;

// n pixels (x, y) to (x + n - 1, y), left to right.
void PLOT_HLINE(Editor& e, int n, int x, int y);
// n pixels (x, y) to (x, y + n - 1), top to bottom.
void PLOT_VLINE(Editor& e, int n, int x, int y);
// The half ticks at x and x + 1, hanging from the top line and standing on the bottom line.
void PLOT_HALF_TICKS(Editor& e, int x);
// The font-selection box at FBOX_REF.
void PLOT_FONTBOX(Editor& e);
// The view frame, its screen ticks and half ticks, in colour 15.
void DRAW_BOX_SET(Editor& e);
