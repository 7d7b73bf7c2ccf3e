#include "screen/view.h"

#include <cstring>

#include "screen/frame.h"

namespace {

constexpr int kDotsPerColumn = 7;
constexpr int kCellWidth = 6;
constexpr int kViewRightEdge = 608;  // a column origin here or beyond would touch the frame

struct Placement {
    int line;
    int position;
};

Placement place_column(int column) {
    if (column <= 71) return {0, column};
    if (column <= 143) return {1, column - 72};
    if (column <= 215) return {2, column - 144};
    return {3, column - 216};
}

}  // namespace

// The cell loops count in locals and leave the shared counters as the loops end (LINECOUNT and
// PIXELCOUNT at 0), so that the pixel writes need not reload them.
void PLOT_RED_DOT(Editor& e) {
    DataArea& d = e.d;
    const int x = d.COLUMN + 1;
    const int y = d.ROW;
    for (int v = 0; v < kCellPixels; ++v) {
        const std::uint8_t pattern = RED_DOT[v];
        for (int u = 0; u < kCellWidth; ++u)
            e.pc.video_write_pixel((pattern & (0x80 >> u)) ? kLitColour : 0, 0, x + u, y + v);
    }
    d.LINECOUNT = 0;
    d.PIXELCOUNT = 0;
    d.ROW = static_cast<std::uint16_t>(y + kCellPixels);
}

void PLOT_BLU_DOT(Editor& e) {
    DataArea& d = e.d;
    const int x = d.COLUMN + 1;
    const int y = d.ROW;
    for (int v = 0; v < kCellPixels; ++v)
        for (int u = 0; u < kCellWidth; ++u) e.pc.video_write_pixel(0, 0, x + u, y + v);
    e.pc.video_write_pixel(kUnlitColour, 0, x + 3, y + 4);
    d.LINECOUNT = 0;
    d.PIXELCOUNT = 0;
    d.ROW = static_cast<std::uint16_t>(y + kCellPixels);
}

void UPDATE_SCREEN(Editor& e) {
    DataArea& d = e.d;
    do {
        d.CHAR_DATA = d.CHAR_BUF[d.TEMP_CURSOR];
        const bool unchanged = ((d.CHAR_OLD[d.TEMP_CURSOR] ^ d.CHAR_DATA) & kDotBits) == 0;
        if (!(d.THRESHOLD == kCompareMode && unchanged)) {
            const Placement at = place_column(d.TEMP_CURSOR);
            d.ROW = static_cast<std::uint16_t>(kLineTops[at.line]);
            d.COLUMN = static_cast<std::uint16_t>(8 * at.position + 32);
            if (d.COLUMN < kViewRightEdge) {
                for (d.COUNT = kDotsPerColumn; d.COUNT > 0; --d.COUNT) {
                    const bool lit = d.CHAR_DATA & 1;
                    d.CHAR_DATA =
                        static_cast<std::uint8_t>((d.CHAR_DATA >> 1) | (d.CHAR_DATA << 7));
                    if (lit) {
                        PLOT_RED_DOT(e);
                    } else {
                        PLOT_BLU_DOT(e);
                    }
                }
            }
        }
        ++d.TEMP_CURSOR;
    } while (d.TEMP_CURSOR < d.THRESHOLD);
    std::memcpy(d.CHAR_OLD, d.CHAR_BUF, kColumns);
}

void UPDATE_CURSOR(Editor& e) {
    DataArea& d = e.d;
    d.TEMP_CURSOR = d.OLD_CURSOR;
    d.THRESHOLD = d.OLD_CURSOR;
    UPDATE_SCREEN(e);
    d.COLOUR = kCursorColour;
    const Placement at = place_column(d.NEW_CURSOR);
    d.ROW = static_cast<std::uint16_t>(kLineTops[at.line] + 1);
    d.COLUMN = static_cast<std::uint16_t>(8 * at.position + 34);
    for (d.LOOPINCR = 0; d.LOOPINCR < kCursorWidth; ++d.LOOPINCR)
        PLOT_VLINE(e, kCursorHeight, d.COLUMN + d.LOOPINCR, d.ROW);
    d.OLD_CURSOR = d.NEW_CURSOR;
}
