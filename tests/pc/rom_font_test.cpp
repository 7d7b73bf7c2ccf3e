// The ROM 8x14 font: printable ASCII is drawn on a common baseline, box-drawing glyphs join
// without gaps in neighbouring cells, and the block glyphs fill what their names say.
#include "pc/rom_font.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using pc::kRomFontHeight;
using pc::kRomFontWidth;
using pc::rom_font_glyph;

constexpr std::uint8_t kBoxUpperLeft = 0xC9;        // ╔
constexpr std::uint8_t kBoxUpperRight = 0xBB;       // ╗
constexpr std::uint8_t kBoxLowerLeft = 0xC8;        // ╚
constexpr std::uint8_t kBoxLowerRight = 0xBC;       // ╝
constexpr std::uint8_t kDoubleH = 0xCD;             // ═
constexpr std::uint8_t kDoubleV = 0xBA;             // ║
constexpr std::uint8_t kDoubleTeeRight = 0xCC;      // ╠
constexpr std::uint8_t kDoubleTeeLeft = 0xB9;       // ╣
constexpr std::uint8_t kDoubleVSingleRight = 0xC7;  // ╟
constexpr std::uint8_t kDoubleVSingleLeft = 0xB6;   // ╢
constexpr std::uint8_t kSingleH = 0xC4;             // ─
constexpr std::uint8_t kSingleV = 0xB3;             // │
constexpr std::uint8_t kSingleTeeDown = 0xC2;       // ┬
constexpr std::uint8_t kDoubleHSingleUp = 0xCF;     // ╧

bool lit(std::uint8_t code, int x, int y) {
    return (rom_font_glyph(code)[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
}

// A column of a glyph as a bit mask of its rows (bit y for row y).
unsigned column(std::uint8_t code, int x) {
    unsigned mask = 0;
    for (int y = 0; y < kRomFontHeight; ++y) {
        if (lit(code, x, y)) mask |= 1u << y;
    }
    return mask;
}

std::uint8_t row(std::uint8_t code, int y) {
    return rom_font_glyph(code)[static_cast<std::size_t>(y)];
}

int lit_count(std::uint8_t code) {
    int count = 0;
    for (int y = 0; y < kRomFontHeight; ++y) {
        for (int x = 0; x < kRomFontWidth; ++x) count += lit(code, x, y) ? 1 : 0;
    }
    return count;
}

// The first and last rows with any pixel lit, or {-1, -1} for a blank glyph.
std::pair<int, int> lit_rows(std::uint8_t code) {
    int first = -1, last = -1;
    for (int y = 0; y < kRomFontHeight; ++y) {
        if (row(code, y) != 0) {
            if (first < 0) first = y;
            last = y;
        }
    }
    return {first, last};
}

std::string hex(int code) {
    static const char* const kDigits = "0123456789ABCDEF";
    return std::string("0x") + kDigits[code >> 4] + kDigits[code & 15];
}

TEST(RomFont, PrintableAsciiIsDrawnAndSpaceIsBlank) {
    EXPECT_EQ(lit_count(' '), 0);
    for (int code = 0x21; code <= 0x7E; ++code) {
        EXPECT_GT(lit_count(static_cast<std::uint8_t>(code)), 0) << hex(code);
    }
}

TEST(RomFont, OnlyTheNullAndTheNonBreakingSpaceAreBlankBesidesSpace) {
    for (int code = 0x00; code <= 0xFF; ++code) {
        const bool blank = code == 0x00 || code == 0x20 || code == 0xFF;
        EXPECT_EQ(lit_count(static_cast<std::uint8_t>(code)) == 0, blank) << hex(code);
    }
}

TEST(RomFont, PrintableAsciiLeavesTheRightColumnEmpty) {
    for (int code = 0x21; code <= 0x7E; ++code) {
        if (code == '_') continue;  // the underscore runs on into the next cell
        EXPECT_EQ(column(static_cast<std::uint8_t>(code), kRomFontWidth - 1), 0u) << hex(code);
    }
    EXPECT_EQ(row('_', 12), 0xFF);
}

TEST(RomFont, CapitalsAndDigitsStandOnTheBaselineNineRowsHigh) {
    std::string glyphs = "ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789";  // Q has its tail below
    for (char c : glyphs) {
        EXPECT_EQ(lit_rows(static_cast<std::uint8_t>(c)), std::make_pair(1, 9)) << c;
    }
}

TEST(RomFont, LowerCaseHasXHeightAscendersAndDescenders) {
    struct Case {
        const char* letters;
        int top, bottom;
    };
    const Case cases[] = {
        {"acemnorsuvwxz", 4, 9},  // x-height only
        {"bdfhkl", 1, 9},         // ascenders to the capital height
        {"it", 2, 9},             // the dot of i, the shorter stem of t
        {"gpqy", 4, 12},          // descenders below the baseline
        {"j", 2, 12},
    };
    for (const Case& c : cases) {
        for (const char* p = c.letters; *p != '\0'; ++p) {
            EXPECT_EQ(lit_rows(static_cast<std::uint8_t>(*p)), std::make_pair(c.top, c.bottom))
                << *p;
        }
    }
}

// An accented lower-case letter is its plain letter with the accent above the x-height, and a
// cedilla hangs below the plain letter.
TEST(RomFont, AccentedLettersKeepTheirPlainLetter) {
    struct Case {
        std::uint8_t code;
        char plain;
    };
    const Case accent_above[] = {
        {0x81, 'u'}, {0x82, 'e'}, {0x83, 'a'}, {0x84, 'a'}, {0x85, 'a'}, {0x86, 'a'}, {0x88, 'e'},
        {0x89, 'e'}, {0x8A, 'e'}, {0x93, 'o'}, {0x94, 'o'}, {0x95, 'o'}, {0x96, 'u'}, {0x97, 'u'},
        {0x98, 'y'}, {0xA0, 'a'}, {0xA2, 'o'}, {0xA3, 'u'}, {0xA4, 'n'},
    };
    for (const Case& c : accent_above) {
        SCOPED_TRACE(hex(c.code));
        for (int y = 4; y < kRomFontHeight; ++y) EXPECT_EQ(row(c.code, y), row(c.plain, y)) << y;
        EXPECT_LT(lit_rows(c.code).first, 4);
    }
    const Case cedilla[] = {{0x80, 'C'}, {0x87, 'c'}};
    for (const Case& c : cedilla) {
        SCOPED_TRACE(hex(c.code));
        for (int y = 0; y < 10; ++y) EXPECT_EQ(row(c.code, y), row(c.plain, y)) << y;
        EXPECT_EQ(lit_rows(c.code).second, 12);
    }
}

// Where each line that leaves a box glyph crosses the cell edge.
enum Line { kNone = 0, kSingle = 1, kDouble = 2 };
struct BoxArms {
    std::uint8_t code;
    Line up, down, left, right;
};
// Code page 437's box-drawing glyphs by the lines they send up, down, left and right.
constexpr BoxArms kBoxArms[] = {
    {0xB3, kSingle, kSingle, kNone, kNone},     {0xB4, kSingle, kSingle, kSingle, kNone},
    {0xB5, kSingle, kSingle, kDouble, kNone},   {0xB6, kDouble, kDouble, kSingle, kNone},
    {0xB7, kNone, kDouble, kSingle, kNone},     {0xB8, kNone, kSingle, kDouble, kNone},
    {0xB9, kDouble, kDouble, kDouble, kNone},   {0xBA, kDouble, kDouble, kNone, kNone},
    {0xBB, kNone, kDouble, kDouble, kNone},     {0xBC, kDouble, kNone, kDouble, kNone},
    {0xBD, kDouble, kNone, kSingle, kNone},     {0xBE, kSingle, kNone, kDouble, kNone},
    {0xBF, kNone, kSingle, kSingle, kNone},     {0xC0, kSingle, kNone, kNone, kSingle},
    {0xC1, kSingle, kNone, kSingle, kSingle},   {0xC2, kNone, kSingle, kSingle, kSingle},
    {0xC3, kSingle, kSingle, kNone, kSingle},   {0xC4, kNone, kNone, kSingle, kSingle},
    {0xC5, kSingle, kSingle, kSingle, kSingle}, {0xC6, kSingle, kSingle, kNone, kDouble},
    {0xC7, kDouble, kDouble, kNone, kSingle},   {0xC8, kDouble, kNone, kNone, kDouble},
    {0xC9, kNone, kDouble, kNone, kDouble},     {0xCA, kDouble, kNone, kDouble, kDouble},
    {0xCB, kNone, kDouble, kDouble, kDouble},   {0xCC, kDouble, kDouble, kNone, kDouble},
    {0xCD, kNone, kNone, kDouble, kDouble},     {0xCE, kDouble, kDouble, kDouble, kDouble},
    {0xCF, kSingle, kNone, kDouble, kDouble},   {0xD0, kDouble, kNone, kSingle, kSingle},
    {0xD1, kNone, kSingle, kDouble, kDouble},   {0xD2, kNone, kDouble, kSingle, kSingle},
    {0xD3, kDouble, kNone, kNone, kSingle},     {0xD4, kSingle, kNone, kNone, kDouble},
    {0xD5, kNone, kSingle, kNone, kDouble},     {0xD6, kNone, kDouble, kNone, kSingle},
    {0xD7, kDouble, kDouble, kSingle, kSingle}, {0xD8, kSingle, kSingle, kDouble, kDouble},
    {0xD9, kSingle, kNone, kSingle, kNone},     {0xDA, kNone, kSingle, kNone, kSingle},
};

// The rows a horizontal line crosses a left or right cell edge on, as a mask of rows.
unsigned horizontal_edge(Line line) {
    switch (line) {
        case kSingle:
            return 1u << 6;
        case kDouble:
            return (1u << 5) | (1u << 7);
        default:
            return 0;
    }
}

// The pixels a vertical line crosses the top or bottom cell edge with, as a row byte.
std::uint8_t vertical_edge(Line line) {
    switch (line) {
        case kSingle:
            return 0x80 >> 3;
        case kDouble:
            return (0x80 >> 2) | (0x80 >> 4);
        default:
            return 0;
    }
}

// With every glyph crossing its edges at the same places, any two neighbours join.
TEST(RomFont, EveryBoxGlyphMeetsItsCellEdgesOnTheCommonLines) {
    for (const BoxArms& b : kBoxArms) {
        SCOPED_TRACE(hex(b.code));
        EXPECT_EQ(column(b.code, 0), horizontal_edge(b.left));
        EXPECT_EQ(column(b.code, kRomFontWidth - 1), horizontal_edge(b.right));
        EXPECT_EQ(row(b.code, 0), vertical_edge(b.up));
        EXPECT_EQ(row(b.code, kRomFontHeight - 1), vertical_edge(b.down));
    }
}

// A line that goes straight through a cell is unbroken from edge to edge, on the side where
// no other line branches off it.
TEST(RomFont, StraightBoxLinesRunUnbrokenThroughTheCell) {
    const unsigned kAllRows = (1u << kRomFontHeight) - 1;
    for (const BoxArms& b : kBoxArms) {
        SCOPED_TRACE(hex(b.code));
        if (b.left == kSingle && b.right == kSingle) {
            EXPECT_EQ(row(b.code, 6), 0xFF);
        }
        if (b.left == kDouble && b.right == kDouble) {
            if (b.up != kDouble) {
                EXPECT_EQ(row(b.code, 5), 0xFF);
            }
            if (b.down != kDouble) {
                EXPECT_EQ(row(b.code, 7), 0xFF);
            }
        }
        if (b.up == kSingle && b.down == kSingle) {
            EXPECT_EQ(column(b.code, 3), kAllRows);
        }
        if (b.up == kDouble && b.down == kDouble) {
            if (b.left != kDouble) {
                EXPECT_EQ(column(b.code, 2), kAllRows);
            }
            if (b.right != kDouble) {
                EXPECT_EQ(column(b.code, 4), kAllRows);
            }
        }
    }
}

// The neighbours that the editor and help pages put side by side and one above the other.
TEST(RomFont, TheEditorPageBoxCharactersJoinTheirNeighbours) {
    struct Pair {
        std::uint8_t first, second;
    };
    const Pair side_by_side[] = {
        {kBoxUpperLeft, kDoubleH},      {kDoubleH, kDoubleH},       {kDoubleH, kBoxUpperRight},
        {kDoubleTeeRight, kDoubleH},    {kDoubleH, kDoubleTeeLeft}, {kDoubleVSingleRight, kSingleH},
        {kSingleH, kSingleH},           {kSingleH, kSingleTeeDown}, {kSingleTeeDown, kSingleH},
        {kSingleH, kDoubleVSingleLeft}, {kBoxLowerLeft, kDoubleH},  {kDoubleH, kDoubleHSingleUp},
        {kDoubleHSingleUp, kDoubleH},   {kDoubleH, kBoxLowerRight},
    };
    for (const Pair& p : side_by_side) {
        SCOPED_TRACE(hex(p.first) + " then " + hex(p.second));
        EXPECT_NE(column(p.first, kRomFontWidth - 1), 0u);
        EXPECT_EQ(column(p.first, kRomFontWidth - 1), column(p.second, 0));
    }
    const Pair one_above_the_other[] = {
        {kBoxUpperLeft, kDoubleV},
        {kBoxUpperRight, kDoubleV},
        {kDoubleV, kDoubleV},
        {kDoubleV, kDoubleTeeRight},
        {kDoubleTeeRight, kDoubleV},
        {kDoubleV, kDoubleTeeLeft},
        {kDoubleTeeLeft, kDoubleV},
        {kDoubleV, kDoubleVSingleRight},
        {kDoubleVSingleRight, kDoubleV},
        {kDoubleV, kDoubleVSingleLeft},
        {kDoubleVSingleLeft, kDoubleV},
        {kDoubleV, kBoxLowerLeft},
        {kDoubleV, kBoxLowerRight},
        {kSingleTeeDown, kSingleV},
        {kSingleV, kSingleV},
        {kSingleV, kDoubleHSingleUp},
    };
    for (const Pair& p : one_above_the_other) {
        SCOPED_TRACE(hex(p.first) + " above " + hex(p.second));
        EXPECT_NE(row(p.first, kRomFontHeight - 1), 0);
        EXPECT_EQ(row(p.first, kRomFontHeight - 1), row(p.second, 0));
    }
}

// Cells of text drawn as pixels, one string per text row.
std::vector<std::vector<bool>> draw(const std::vector<std::vector<std::uint8_t>>& text) {
    std::vector<std::vector<bool>> pixels(text.size() * kRomFontHeight,
                                          std::vector<bool>(text[0].size() * kRomFontWidth));
    for (std::size_t r = 0; r < text.size(); ++r) {
        for (std::size_t k = 0; k < text[r].size(); ++k) {
            for (int y = 0; y < kRomFontHeight; ++y) {
                for (int x = 0; x < kRomFontWidth; ++x) {
                    pixels[r * kRomFontHeight + y][k * kRomFontWidth + x] = lit(text[r][k], x, y);
                }
            }
        }
    }
    return pixels;
}

// The bottom of the editor page in small. The label row's line runs unbroken from the inner wall
// of "╟" to that of "╢", the divider from "┬" down to the upper line of "╧", that line from inner
// wall to inner wall, and the outer walls from top to bottom.
TEST(RomFont, TheLabelDividerOfTheEditorPageIsUnbroken) {
    const auto pixels = draw({
        {kDoubleVSingleRight, kSingleH, kSingleTeeDown, kSingleH, kDoubleVSingleLeft},
        {kDoubleV, ' ', kSingleV, ' ', kDoubleV},
        {kBoxLowerLeft, kDoubleH, kDoubleHSingleUp, kDoubleH, kBoxLowerRight},
    });
    const int left_inner = 4, right_inner = 4 * kRomFontWidth + 2;
    const int left_outer = 2, right_outer = 4 * kRomFontWidth + 4;
    const int divider = 2 * kRomFontWidth + 3;
    const int label_line = 6, upper_bottom_line = 2 * kRomFontHeight + 5;
    const int lower_bottom_line = 2 * kRomFontHeight + 7;
    for (int x = left_inner; x <= right_inner; ++x) {
        EXPECT_TRUE(pixels[label_line][x]) << "label line, x " << x;
        EXPECT_TRUE(pixels[upper_bottom_line][x]) << "upper bottom line, x " << x;
    }
    for (int x = left_outer; x <= right_outer; ++x) {
        EXPECT_TRUE(pixels[lower_bottom_line][x]) << "lower bottom line, x " << x;
    }
    for (int y = label_line; y <= upper_bottom_line; ++y) {
        EXPECT_TRUE(pixels[y][divider]) << "divider, y " << y;
    }
    for (int y = 0; y <= lower_bottom_line; ++y) {
        EXPECT_TRUE(pixels[y][left_outer]) << "left wall, y " << y;
        EXPECT_TRUE(pixels[y][right_outer]) << "right wall, y " << y;
    }
    // The gap between the two walls stays open, and so does that between the bottom lines.
    for (int y = 0; y < lower_bottom_line; ++y) EXPECT_FALSE(pixels[y][3]) << "gap, y " << y;
    EXPECT_FALSE(pixels[2 * kRomFontHeight + 6][kRomFontWidth + 3]);
}

TEST(RomFont, BlocksFillTheWholeOrHalfTheCell) {
    for (int y = 0; y < kRomFontHeight; ++y) {
        SCOPED_TRACE(y);
        const bool lower = y >= kRomFontHeight / 2;
        EXPECT_EQ(row(0xDB, y), 0xFF);                 // █
        EXPECT_EQ(row(0xDC, y), lower ? 0xFF : 0x00);  // ▄
        EXPECT_EQ(row(0xDD, y), 0xF0);                 // ▌
        EXPECT_EQ(row(0xDE, y), 0x0F);                 // ▐
        EXPECT_EQ(row(0xDF, y), lower ? 0x00 : 0xFF);  // ▀
    }
}

TEST(RomFont, ShadesCoverAQuarterAHalfAndThreeQuartersOfTheCell) {
    const int cell = kRomFontWidth * kRomFontHeight;
    EXPECT_EQ(lit_count(0xB0), cell / 4);
    EXPECT_EQ(lit_count(0xB1), cell / 2);
    EXPECT_EQ(lit_count(0xB2), cell * 3 / 4);
    for (int y = 0; y < kRomFontHeight; ++y) {
        EXPECT_EQ(row(0xB2, y), static_cast<std::uint8_t>(~row(0xB0, y))) << y;
        // Tiled one above the other the pattern goes on: rows alternate, 14 being even.
        EXPECT_EQ(row(0xB1, y), row(0xB1, (y + 2) % kRomFontHeight)) << y;
    }
}

}  // namespace
