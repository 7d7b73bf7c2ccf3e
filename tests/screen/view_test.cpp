/*
 * Checks the drawing of message columns and of the cursor bar, by pixel colour and by the number
 * of pixels written. The tests run a key script through Harness, then read the screen as the
 * script left it or change the data area and call UPDATE_SCREEN or UPDATE_CURSOR themselves.
 * Expected colours come from cell_colour and expect_column, expected write counts from
 * column_cost, so a change in how a cell is painted has to be made in these helpers too.
 */
#include "screen/view.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/columns.h"
#include "support/harness.h"

namespace {

using testing_support::column_place;
using testing_support::Harness;

// The colour that cell pixel (u, v) of a dot must have, lit or not, without the cursor.
std::uint8_t cell_colour(bool lit, int u, int v) {
    // Bit 7 of a RED_DOT row is the leftmost pixel: u = 0 tests 0x80, u = 5 tests 0x04.
    if (lit) return (RED_DOT[v] & (0x80 >> u)) ? 12 : 0;
    return (u == 3 && v == 4) ? 9 : 0;
}

// Checks every pixel of column `column`'s area (x origin + 1..6, 56 rows) against `dots`, with
// the cursor's XOR on it when `cursor` is set.
void expect_column(Harness& h, int column, std::uint8_t dots, bool cursor) {
    const auto at = column_place(column);
    for (int j = 0; j < 7; ++j)
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 6; ++u) {
                std::uint8_t want = cell_colour(testing_support::dot_lit(dots, j), u, v);
                const int y = 8 * j + v;
                // The bar is 4 pixels wide and 54 high, inside the column's 6 by 56. XOR with 14
                // turns 12 into 2, 9 into 7 and 0 into 14.
                if (cursor && u >= 1 && u <= 4 && y >= 1 && y <= 54) want ^= 14;
                // A wrong pixel ends this helper only; the calling test goes on with its next
                // statement.
                ASSERT_EQ(h.pixel(at.x_origin + 1 + u, at.top + y), want)
                    << "column " << column << " dot " << j << " pixel " << u << "," << v;
            }
    // The two pixel columns between neighbouring columns are never written.
    for (int y = 0; y < 56; ++y) {
        ASSERT_EQ(h.pixel(at.x_origin, at.top + y), 0);
        ASSERT_EQ(h.pixel(at.x_origin + 7, at.top + y), 0);
    }
}

TEST(View, StartUpShowsEveryColumnAsSevenUnlitCellsAndTheCursorOnColumnZero) {
    Harness h("");
    for (int column = 0; column < kColumns; ++column) expect_column(h, column, 0, column == 0);
    // Column 0 has its origin at x 32, y 42, so the bar spans x 34 to 37 and y 43 to 96. Under it
    // black reads 14 and a point 7, hence no pixel may be 0.
    for (int y = 43; y <= 96; ++y)
        for (int x = 34; x <= 37; ++x) EXPECT_NE(h.pixel(x, y), 0);
    EXPECT_EQ(h.d().COLOUR, 12);  // the font box was drawn last
}

TEST(View, LitAndUnlitCellsAndTheCursorOverThem) {
    Harness h("");
    DataArea& d = h.d();
    d.CHAR_BUF[5] = 0x80 | 0x55;  // dots 0, 2, 4, 6
    d.CHAR_BUF[6] = 0x7F;
    d.TEMP_CURSOR = 5;
    d.THRESHOLD = kCompareMode;
    UPDATE_SCREEN(h.editor());
    d.NEW_CURSOR = 5;
    // UPDATE_CURSOR must also take the bar off the column it leaves, which is why column 0 is
    // checked without it.
    UPDATE_CURSOR(h.editor());
    expect_column(h, 0, 0, false);
    expect_column(h, 5, 0x55, true);
    expect_column(h, 6, 0x7F, false);
    // Under the bar: green in the middle of a lit dot, light red at its outer pixels, light grey
    // for an unlit dot's point, yellow elsewhere.
    const auto at = column_place(5);
    EXPECT_EQ(h.pixel(at.x_origin + 3, at.top + 3), 2);
    EXPECT_EQ(h.pixel(at.x_origin + 1, at.top + 3), 12);
    EXPECT_EQ(h.pixel(at.x_origin + 6, at.top + 4), 12);
    EXPECT_EQ(h.pixel(at.x_origin + 4, at.top + 8 + 4), 7);
    EXPECT_EQ(h.pixel(at.x_origin + 2, at.top + 7), 14);
    EXPECT_EQ(d.COLOUR, 0x8E);
}

struct Refresh {
    std::uint64_t writes;
    // Runs one UPDATE_SCREEN and keeps the difference of two counter readings, so that start-up
    // and earlier drawing don't count.
    Refresh(Harness& h, int first, int threshold) {
        const std::uint64_t before = h.pc().video().pixel_writes();
        h.d().TEMP_CURSOR = static_cast<std::uint16_t>(first);
        h.d().THRESHOLD = static_cast<std::uint16_t>(threshold);
        UPDATE_SCREEN(h.editor());
        writes = h.pc().video().pixel_writes() - before;
    }
};

// Seven cells of 6 by 8 pixels make 336 writes, and an unlit cell writes its point on top: a blank
// column costs 343, a full one 336.
constexpr std::uint64_t column_cost(std::uint8_t dots) {
    int unlit = 0;
    for (int j = 0; j < 7; ++j) unlit += !testing_support::dot_lit(dots, j);
    return 336 + unlit;
}

TEST(View, CompareModeDrawsExactlyTheChangedColumnsAcrossTheLineWrap) {
    Harness h("");
    DataArea& d = h.d();
    for (int c = 70; c <= 75; ++c) d.CHAR_BUF[c] = static_cast<std::uint8_t>(c - 69);
    d.CHAR_BUF[100] = 0x00;  // marker only: not drawn
    std::uint64_t want = 0;
    // The values 1 to 6 light 9 of the 42 dots, so 33 points come on top of 6 * 336: 2049 writes.
    for (int c = 70; c <= 75; ++c) want += column_cost(static_cast<std::uint8_t>(c - 69));
    EXPECT_EQ(Refresh(h, 70, kCompareMode).writes, want);
    for (int c = 70; c <= 75; ++c) expect_column(h, c, static_cast<std::uint8_t>(c - 69), false);
    EXPECT_EQ(column_place(71).x_origin, 600);
    EXPECT_EQ(column_place(72).x_origin, 32);
    EXPECT_EQ(column_place(72).top, 103);
    EXPECT_EQ(std::memcmp(d.CHAR_OLD, d.CHAR_BUF, kColumns), 0);
    // Nothing changed now: nothing is drawn, and the shadow is still copied.
    d.CHAR_BUF[200] = 0x00;
    EXPECT_EQ(Refresh(h, 0, kCompareMode).writes, 0u);
    EXPECT_EQ(d.CHAR_OLD[200], 0x00);
}

TEST(View, ForcedModeDrawsAtLeastOneColumn) {
    Harness h("");
    // A threshold at or below the first column still draws that column; above it, the threshold
    // itself is left out, so 10 to 14 draws 10 to 13.
    EXPECT_EQ(Refresh(h, 10, 10).writes, column_cost(0));
    EXPECT_EQ(Refresh(h, 10, 3).writes, column_cost(0));
    EXPECT_EQ(Refresh(h, 10, 14).writes, 4 * column_cost(0));
}

TEST(View, CursorPlacementAtTheEndsOfTheLines) {
    struct Case {
        int column, x0, y0;
    } cases[] = {{0, 34, 43},    {71, 602, 43},   {72, 34, 104},  {143, 602, 104},
                 {144, 34, 165}, {215, 602, 165}, {216, 34, 226}, {287, 602, 226}};
    for (const Case& c : cases) {
        Harness h("");
        h.d().NEW_CURSOR = static_cast<std::uint16_t>(c.column);
        UPDATE_CURSOR(h.editor());
        EXPECT_EQ(h.shown_cursor(), c.column);
        for (int x = c.x0; x < c.x0 + 4; ++x) {
            EXPECT_EQ(h.pixel(x, c.y0), 14) << c.column;
            EXPECT_EQ(h.pixel(x, c.y0 + 53), 14) << c.column;
            EXPECT_EQ(h.pixel(x, c.y0 - 1), 0) << c.column;
            EXPECT_EQ(h.pixel(x, c.y0 + 54), 0) << c.column;
        }
        expect_column(h, 0, 0, c.column == 0);
    }
}

TEST(View, CursorRedrawnInPlaceLooksTheSame) {
    Harness h("\"A\" Left");
    const pc::Page before = h.pc().video().page(0);
    const std::uint64_t writes = h.pc().video().pixel_writes();
    UPDATE_CURSOR(h.editor());
    EXPECT_EQ(h.pc().video().page(0), before);
    // The column is painted again without the bar, then the bar's 4 * 54 = 216 pixels are XORed
    // on. XOR alone would wipe out the bar already there.
    EXPECT_EQ(h.pc().video().pixel_writes() - writes, column_cost(h.d().CHAR_BUF[0]) + 216);
}

TEST(View, EraseAllLeavesOneCursorOnColumnZero) {
    // Home opens the erase prompt and "y" answers it.
    Harness h("F3 \"AAAAAAAAAAAAAAAAAAAAAAAAAAAA\" Home \"y\"");
    EXPECT_EQ(h.shown_cursor(), 0);
    for (int column = 0; column < kColumns; ++column) expect_column(h, column, 0, column == 0);
}

}  // namespace
