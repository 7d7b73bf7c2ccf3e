/*
 * Draws the editor's fixed lines pixel by pixel. Colour is shared state: the line primitives take
 * it from COLOUR in the data area, which DRAW_BOX_SET() sets before its first line, while
 * PLOT_FONTBOX() and PLOT_HALF_TICKS() draw in whatever colour the caller left there.
 */
#include "screen/frame.h"

#include "pc/video_bios.h"

void PLOT_HLINE(Editor& e, int n, int x, int y) {
    pc::VideoBios::PixelWriter pixels(e.pc.video());
    for (int i = 0; i < n; ++i) pixels.write_pixel(e.d.COLOUR, 0, x + i, y);
}

void PLOT_VLINE(Editor& e, int n, int x, int y) {
    pc::VideoBios::PixelWriter pixels(e.pc.video());
    for (int i = 0; i < n; ++i) pixels.write_pixel(e.d.COLOUR, 0, x, y + i);
}

void PLOT_HALF_TICKS(Editor& e, int x) {
    constexpr int kHalfTick = 3;
    // Three pixels from 281 end at 283, on the bottom frame line.
    constexpr int kBottomHalfTickTop = 281;
    for (int dx = 0; dx < 2; ++dx) {
        PLOT_VLINE(e, kHalfTick, x + dx, kFrameTop);
        PLOT_VLINE(e, kHalfTick, x + dx, kBottomHalfTickTop);
    }
}

void PLOT_FONTBOX(Editor& e) {
    const int x = e.d.FBOX_REF;
    PLOT_HLINE(e, kFontBoxWidth, x, kFontBoxTop);
    PLOT_HLINE(e, kFontBoxWidth, x, kFontBoxBottom);
    PLOT_VLINE(e, kFontBoxHeight, x, kFontBoxTop);
    // The horizontal lines stop at x + 60; this side supplies the pixels at x + 61, corners
    // included, as rows 292 to 336 span both lines.
    PLOT_VLINE(e, kFontBoxHeight, x + kFontBoxWidth, kFontBoxTop);
}

namespace {

// Screen ticks: 5 pixels centred on each inner frame line, two pixels wide, at both boundaries
// between the screens of a display line. Counts in the shared scratch variables.
void PLOT_3TICKS(Editor& e) {
    constexpr int kTick = 5;
    constexpr int kBandHeight = 61;
    constexpr int kFirstTickTop = 37;
    DataArea& d = e.d;
    d.MAINLOOP = 2;
    for (int pass = 0; d.MAINLOOP > 0; ++pass, --d.MAINLOOP) {
        d.COLUMN = static_cast<std::uint16_t>(kTickColumns[pass]);
        for (d.LOOPINCR = 0; d.LOOPINCR < 2; ++d.LOOPINCR) {
            // INDEX runs from 1 to 3: 37 + 61 * 1 = 98, so the first tick covers y 98 to 102,
            // around the line at 100.
            d.INDEX = 1;
            for (d.COUNT = 3; d.COUNT > 0; --d.COUNT, ++d.INDEX)
                PLOT_VLINE(e, kTick, d.COLUMN + d.LOOPINCR, kFirstTickTop + kBandHeight * d.INDEX);
        }
    }
}

}  // namespace

void DRAW_BOX_SET(Editor& e) {
    e.d.COLOUR = kFrameColour;
    for (int y : kFrameLines) PLOT_HLINE(e, kFrameWidth, kFrameLeft, y);
    PLOT_VLINE(e, kFrameHeight, kFrameLeftSide, kFrameTop);
    PLOT_VLINE(e, kFrameHeight, kFrameRightSide, kFrameTop);
    PLOT_3TICKS(e);
    for (int x : kTickColumns) PLOT_HALF_TICKS(e, x);
}
