#include "screen/view.h"

#include <algorithm>
#include <cstring>

#include "screen/frame.h"

namespace {

constexpr int kDotsPerColumn = 7;
constexpr int kColumnPitch = kFrameWidth / kLineColumns;  // x distance of two view columns
constexpr int kDotCellWidth = 6;  // pixels across a dot cell, from one right of the column origin
constexpr int kCursorLeft = 1 + (kDotCellWidth - kCursorWidth) / 2;  // the bar centred on the dots

struct Placement {
    int line;
    int position;
};

Placement place_column(int column) {
    const int line = std::min(column / kLineColumns, kDisplayLines - 1);
    return {line, column - line * kLineColumns};
}

}  // namespace

// The cell loops count in locals and leave the shared counters as the loops end (LINECOUNT and
// PIXELCOUNT at 0), so that the pixel writes need not reload them.
void PLOT_RED_DOT(Editor& e) {
    DataArea& d = e.d;
    const int x = d.COLUMN + 1;
    const int y = d.ROW;
    for (int v = 0; v < kDotCellHeight; ++v) {
        const std::uint8_t pattern = RED_DOT[v];
        for (int u = 0; u < kDotCellWidth; ++u)
            e.pc.video_write_pixel((pattern & (0x80 >> u)) ? kLitColour : 0, 0, x + u, y + v);
    }
    d.LINECOUNT = 0;
    d.PIXELCOUNT = 0;
    d.ROW = static_cast<std::uint16_t>(y + kDotCellHeight);
}

void PLOT_BLU_DOT(Editor& e) {
    DataArea& d = e.d;
    const int x = d.COLUMN + 1;
    const int y = d.ROW;
    for (int v = 0; v < kDotCellHeight; ++v)
        for (int u = 0; u < kDotCellWidth; ++u) e.pc.video_write_pixel(0, 0, x + u, y + v);
    e.pc.video_write_pixel(kUnlitColour, 0, x + 3, y + 4);
    d.LINECOUNT = 0;
    d.PIXELCOUNT = 0;
    d.ROW = static_cast<std::uint16_t>(y + kDotCellHeight);
}

void UPDATE_SCREEN(Editor& e) {
    DataArea& d = e.d;
    do {
        d.CHAR_DATA = d.CHAR_BUF[d.TEMP_CURSOR];
        const bool unchanged = ((d.CHAR_OLD[d.TEMP_CURSOR] ^ d.CHAR_DATA) & kDotBits) == 0;
        if (!(d.THRESHOLD == kCompareMode && unchanged)) {
            const Placement at = place_column(d.TEMP_CURSOR);
            d.ROW = static_cast<std::uint16_t>(kLineTops[at.line]);
            d.COLUMN = static_cast<std::uint16_t>(kFrameLeft + kColumnPitch * at.position);
            if (d.COLUMN < kFrameRightSide) {  // a column origin there would touch the frame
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
    d.COLUMN = static_cast<std::uint16_t>(kFrameLeft + kColumnPitch * at.position + kCursorLeft);
    for (d.LOOPINCR = 0; d.LOOPINCR < kCursorWidth; ++d.LOOPINCR)
        PLOT_VLINE(e, kCursorHeight, d.COLUMN + d.LOOPINCR, d.ROW);
    d.OLD_CURSOR = d.NEW_CURSOR;
}
