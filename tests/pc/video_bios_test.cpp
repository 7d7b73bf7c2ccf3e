/*
 * Drives VideoBios through its mode, page, pixel, string and scroll calls and judges each by
 * reading pixels back. Each test builds its own VideoBios and sets mode 0x10 before drawing, so no
 * picture carries over between tests. Text is checked by comparing whole 8x14 cells with the ROM
 * font. The dirty-row test depends on call order, because taking a page's rows also clears them.
 */
#include "pc/video_bios.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pc/rom_font.h"

namespace {

using pc::VideoBios;

// Wraps one character as the byte range write_string takes; the array is a temporary that lasts
// until the end of the calling statement.
std::array<std::uint8_t, 1> chars(char c) {
    return {static_cast<std::uint8_t>(c)};
}

// Whether cell (row, col) of `page` shows `code` in colour `colour` on black.
bool cell_shows(const VideoBios& v, int page, int row, int col, std::uint8_t code,
                std::uint8_t colour) {
    const pc::RomGlyph& glyph = pc::rom_font_glyph(code);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 8; ++x) {
            // Bit 7 of a glyph row is its leftmost pixel.
            const bool lit = glyph[y] & (0x80 >> x);
            // Unlit pixels must be 0, so leftover background fails the check. A blank glyph such
            // as the space matches in any colour.
            if (v.pixel(page, col * 8 + x, row * 14 + y) != (lit ? colour : 0)) return false;
        }
    return true;
}

TEST(VideoBios, GetModeBeforeAnySetReturnsTheBootModeAndSetModeClearsBothPages) {
    VideoBios v(pc::kModeText80x25);
    EXPECT_EQ(v.get_mode(), 0x03);
    v.set_mode(0x10);
    // Marks both pages and shows page 1, so that setting the same mode again has something to
    // undo.
    v.write_pixel(5, 0, 10, 10);
    v.write_pixel(6, 1, 20, 20);
    v.select_page(1);
    v.set_mode(0x10);
    EXPECT_EQ(v.get_mode(), 0x10);
    EXPECT_EQ(v.shown_page(), 0);
    EXPECT_EQ(v.pixel(0, 10, 10), 0);
    EXPECT_EQ(v.pixel(1, 20, 20), 0);
}

TEST(VideoBios, PixelWithBit7XorsItsLowFourBits) {
    VideoBios v(3);
    v.set_mode(0x10);
    // With bit 7 set the low four bits are XORed in: 0x8E gives 14, and 12 ^ 14 = 2, 9 ^ 14 = 7,
    // 14 ^ 14 = 0. Without it the colour simply replaces what was there.
    struct Case {
        std::uint8_t before, colour, after;
    } cases[] = {{0, 0x8E, 14}, {12, 0x8E, 2}, {9, 0x8E, 7},
                 {14, 0x8E, 0}, {12, 0x09, 9}, {3, 0x00, 0}};
    for (const Case& c : cases) {
        v.write_pixel(c.before, 0, 100, 100);
        v.write_pixel(c.colour, 0, 100, 100);
        EXPECT_EQ(v.pixel(0, 100, 100), c.after) << int(c.before) << " with " << int(c.colour);
    }
    v.write_pixel(15, 0, 640, 0);  // off the page: ignored
    v.write_pixel(15, 0, -1, 0);
    v.write_pixel(15, 2, 0, 0);
    EXPECT_EQ(v.pixel(0, 0, 0), 0);
}

TEST(VideoBios, PagesKeepTheirContentWhileTheOtherIsShown) {
    VideoBios v(3);
    v.set_mode(0x10);
    v.write_pixel(7, 0, 1, 1);
    v.select_page(1);
    v.write_pixel(4, 1, 1, 1);
    v.select_page(0);
    EXPECT_EQ(v.pixel(0, 1, 1), 7);
    EXPECT_EQ(v.pixel(1, 1, 1), 4);
}

TEST(VideoBios, StringInPlainColourRewritesWholeCells) {
    VideoBios v(3);
    v.set_mode(0x10);
    // Fills cell (1, 2), x 16 to 23 and y 14 to 27, with colour 9, which would show through
    // wherever the string skipped a background pixel.
    for (int x = 0; x < 8; ++x)
        for (int y = 14; y < 28; ++y) v.write_pixel(9, 0, 16 + x, y);
    v.write_string(0x0C, 0, 1, 2, chars('A'));
    EXPECT_TRUE(cell_shows(v, 0, 1, 2, 'A', 12));
    v.write_string(0x0C, 0, 1, 2, chars(' '));
    EXPECT_TRUE(cell_shows(v, 0, 1, 2, ' ', 12));
}

TEST(VideoBios, StringInXorColourChangesOnlyGlyphPixelsAndSpacesChangeNothing) {
    VideoBios v(3);
    v.set_mode(0x10);
    v.write_string(0x0F, 0, 3, 3, chars('Q'));
    const pc::Page before = v.page(0);
    v.write_string(0x8E, 0, 3, 3, chars(' '));
    // Comparing the whole page also catches a change outside the cell.
    EXPECT_EQ(v.page(0), before);
    v.write_string(0x8F, 0, 3, 3, chars('Q'));  // the same glyph XOR white: back to black
    EXPECT_TRUE(cell_shows(v, 0, 3, 3, ' ', 0));
}

TEST(VideoBios, StringWrapsFromColumn79AndScrollsWhenRow24Column79IsWritten) {
    VideoBios v(3);
    v.set_mode(0x10);
    const std::array<std::uint8_t, 2> xy = {'X', 'Y'};
    v.write_string(0x0F, 0, 5, 79, xy);
    EXPECT_TRUE(cell_shows(v, 0, 5, 79, 'X', 15));
    EXPECT_TRUE(cell_shows(v, 0, 6, 0, 'Y', 15));

    // M is a marker well above the last row: it stays in row 10 until the page scrolls, then shows
    // in row 9.
    v.write_string(0x0F, 0, 10, 0, chars('M'));
    v.write_string(0x0F, 0, 24, 78, chars('L'));  // column 78: no scroll yet
    EXPECT_TRUE(cell_shows(v, 0, 10, 0, 'M', 15));
    v.write_string(0x0F, 0, 24, 79, chars('Z'));  // the last cell: the page moves up a row
    EXPECT_TRUE(cell_shows(v, 0, 9, 0, 'M', 15));
    EXPECT_TRUE(cell_shows(v, 0, 23, 78, 'L', 15));
    // Z is drawn in row 24 before the scroll, so it ends up in row 23.
    EXPECT_TRUE(cell_shows(v, 0, 23, 79, 'Z', 15));
    // The freed row 24, y 336 to 349, must be black; ASSERT stops at the first bad pixel instead
    // of reporting thousands.
    for (int x = 0; x < 640; ++x)
        for (int y = 24 * 14; y < 350; ++y) ASSERT_EQ(v.pixel(0, x, y), 0);
}

TEST(VideoBios, ScrollDownMovesTheWindowAndBlanksTheTopRow) {
    VideoBios v(3);
    v.set_mode(0x10);
    v.write_string(0x0F, 0, 23, 4, chars('U'));
    v.write_string(0x0F, 0, 22, 4, chars('K'));  // outside the window: stays
    // The window is rows 23 to 24 over all 80 columns: U drops from row 23 to 24, and row 23 is
    // blanked.
    v.scroll_down(1, 0, 23, 0, 24, 79);
    EXPECT_TRUE(cell_shows(v, 0, 24, 4, 'U', 15));
    EXPECT_TRUE(cell_shows(v, 0, 23, 4, ' ', 15));
    EXPECT_TRUE(cell_shows(v, 0, 22, 4, 'K', 15));
}

// The rows a host must redraw: those written since it last took them, each way of writing.
TEST(VideoBios, DirtyRowsAreTheRowsWrittenSinceTheLastTake) {
    VideoBios v(3);
    const auto rows_of = [](const pc::DirtyRows& dirty) {
        std::vector<int> rows;
        for (int y = 0; y < pc::kScreenHeight; ++y)
            if (dirty[y]) rows.push_back(y);
        return rows;
    };
    v.set_mode(0x10);
    EXPECT_EQ(rows_of(v.take_dirty_rows(0)).size(), 350u);  // a mode set changes every row
    // Taking page 0's rows has left page 1's untouched. Both are drained here, so the checks below
    // see only their own writes.
    EXPECT_EQ(rows_of(v.take_dirty_rows(1)).size(), 350u);
    EXPECT_TRUE(rows_of(v.take_dirty_rows(0)).empty());  // taken: nothing is left

    v.write_pixel(9, 0, 5, 100);
    v.write_pixel(0x8E, 0, 639, 101);
    v.write_pixel(9, 0, 640, 102);  // off the page: no row changes
    v.write_pixel(9, 0, 5, 350);
    v.write_pixel(9, 2, 5, 103);
    v.write_pixel(9, 1, 5, 104);  // the other page
    EXPECT_EQ(rows_of(v.take_dirty_rows(0)), (std::vector<int>{100, 101}));
    EXPECT_EQ(rows_of(v.take_dirty_rows(1)), (std::vector<int>{104}));

    v.write_string(0x0F, 0, 2, 79, chars('A'));  // row 2: y 28 to 41
    std::vector<int> cell_rows(14);
    for (int i = 0; i < 14; ++i) cell_rows[i] = 28 + i;
    EXPECT_EQ(rows_of(v.take_dirty_rows(0)), cell_rows);

    // The take above emptied the set, so these rows come from the scroll alone and must not reach
    // past its window.
    v.scroll_down(1, 0, 2, 0, 2, 79);  // the window of row 2 alone
    EXPECT_EQ(rows_of(v.take_dirty_rows(0)), cell_rows);
    // The glyph alone would touch only y 336 to 349; the scroll it sets off marks all 350 rows.
    v.write_string(0x0F, 0, 24, 79, chars('Z'));  // scrolls the whole page up
    EXPECT_EQ(rows_of(v.take_dirty_rows(0)).size(), 350u);
}

}  // namespace
