#include "screen/view.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pc/video_bios.h"
#include "screen/frame.h"

namespace {

constexpr int kDotsPerColumn = 7;
constexpr int kColumnPitch = kFrameWidth / kLineColumns;  // x distance of two view columns
constexpr int kDotCellWidth = 6;  // pixels across a dot cell, from one right of the column origin
constexpr int kCursorLeft = 1 + (kDotCellWidth - kCursorWidth) / 2;  // the bar centred on the dots
constexpr int kUnlitPointX = 3;  // the light-blue point of an unlit dot, in its cell
constexpr int kUnlitPointY = 4;

struct Placement {
    int line;
    int position;
};

Placement place_column(int column) {
    const int line = std::min(column / kLineColumns, kDisplayLines - 1);
    return {line, column - line * kLineColumns};
}

// Writes the 6 x 8 pixels of a dot cell from (x, y), each one call of the video service, in
// colour_at(u, v), then then(writer, left, top).
template <typename ColourAt, typename Then>
[[gnu::always_inline]] inline void write_cell(pc::Pc& pc, std::ptrdiff_t left, std::ptrdiff_t top,
                                              ColourAt colour_at, Then then) {
    pc::VideoBios::PixelWriter pixels(pc.video());
#pragma GCC unroll 8
    for (int v = 0; v < kDotCellHeight; ++v)
#pragma GCC unroll 6
        for (int u = 0; u < kDotCellWidth; ++u)
            pixels.write_pixel(colour_at(u, v), 0, left + u, top + v);
    then(pixels, left, top);
}

// A cell not wholly on the page, which the view never draws: its writes clip one by one.
template <typename ColourAt, typename Then>
[[gnu::noinline]] void write_clipped_cell(pc::Pc& pc, std::ptrdiff_t x, std::ptrdiff_t y,
                                          ColourAt colour_at, Then then) {
    write_cell(pc, x, y, colour_at, then);
}

// A dot cell at (x, y). When it lies wholly on the page, as every cell of the view does, its
// writes are inlined knowing so: the clipping folds away and each cell row's stores merge. The
// coordinates are address-sized, so that the compiler sees a cell row's pixels adjacent.
template <typename ColourAt, typename Then>
[[gnu::always_inline]] inline void plot_cell(pc::Pc& pc, std::ptrdiff_t x, std::ptrdiff_t y,
                                             ColourAt colour_at, Then then) {
    if (static_cast<std::size_t>(x) <= pc::kScreenWidth - kDotCellWidth &&
        static_cast<std::size_t>(y) <= pc::kScreenHeight - kDotCellHeight) {
        write_cell(pc, x, y, colour_at, then);
    } else {
        write_clipped_cell(pc, x, y, colour_at, then);
    }
}

// The lit dot: a light-red disc.
[[gnu::always_inline]] inline void draw_lit_dot(pc::Pc& pc, std::ptrdiff_t x, std::ptrdiff_t y) {
    plot_cell(
        pc, x, y, [](int u, int v) { return (RED_DOT[v] & (0x80 >> u)) ? kLitColour : 0; },
        [](pc::VideoBios::PixelWriter&, std::ptrdiff_t, std::ptrdiff_t) {});
}

// The unlit dot: black with a light-blue point. The point is in the cell's pattern and written
// once more after it: the pixels and the 49 writes of the dot are unchanged, and the cell's rows
// stay whole runs of stores.
[[gnu::always_inline]] inline void draw_unlit_dot(pc::Pc& pc, std::ptrdiff_t x, std::ptrdiff_t y) {
    plot_cell(
        pc, x, y,
        [](int u, int v) { return (u == kUnlitPointX && v == kUnlitPointY) ? kUnlitColour : 0; },
        [](pc::VideoBios::PixelWriter& pixels, std::ptrdiff_t left, std::ptrdiff_t top) {
            pixels.write_pixel(kUnlitColour, 0, left + kUnlitPointX, top + kUnlitPointY);
        });
}

}  // namespace

// The cells count their rows and pixels in locals: LINECOUNT and PIXELCOUNT are read by no
// routine, so they are left as they were.
void PLOT_RED_DOT(Editor& e) {
    draw_lit_dot(e.pc, e.d.COLUMN + 1, e.d.ROW);
    e.d.ROW += kDotCellHeight;
}

void PLOT_BLU_DOT(Editor& e) {
    draw_unlit_dot(e.pc, e.d.COLUMN + 1, e.d.ROW);
    e.d.ROW += kDotCellHeight;
}

// The column's seven dots are the cells of PLOT_RED_DOT and PLOT_BLU_DOT, with the column's
// place, its byte and the dot count in registers. Of the data area the loop leaves only what is
// read after it: TEMP_CURSOR one past the last column examined, and CHAR_OLD. COLUMN and ROW are
// set by every routine before it reads them, and CHAR_DATA, COUNT, LINECOUNT and PIXELCOUNT are
// read by none, so the loop does not keep them (tests/screen/view_reference_test.cpp pins it to
// the routine step by step); written inside the loop, their bytes would make every value it
// keeps be reloaded after each store.
void UPDATE_SCREEN(Editor& e) {
    DataArea& d = e.d;
    do {
        std::uint8_t data = d.CHAR_BUF[d.TEMP_CURSOR];
        const bool unchanged = ((d.CHAR_OLD[d.TEMP_CURSOR] ^ data) & kDotBits) == 0;
        if (!(d.THRESHOLD == kCompareMode && unchanged)) {
            const Placement at = place_column(d.TEMP_CURSOR);
            // 16-bit, as COLUMN and ROW are: the compiler then knows that every cell lies on
            // the page, and drops the clipping (five times faster, by bench/run).
            const auto column_x =
                static_cast<std::uint16_t>(kFrameLeft + kColumnPitch * at.position);
            if (column_x < kFrameRightSide) {  // a column origin there would touch the frame
                int y = static_cast<std::uint16_t>(kLineTops[at.line]);
                for (int count = kDotsPerColumn; count > 0; --count, y += kDotCellHeight) {
                    const bool lit = data & 1;
                    data = static_cast<std::uint8_t>(data >> 1);
                    if (lit) {
                        draw_lit_dot(e.pc, column_x + 1, y);
                    } else {
                        draw_unlit_dot(e.pc, column_x + 1, y);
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
