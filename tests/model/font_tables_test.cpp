/*
 * Reads the six font tables and compares their entries with fixed widths, dot patterns and rules
 * of style. An entry starts with its width, then come that many column bytes, and zeros fill it to
 * eight bytes. In a column byte bits 0 to 6 are the dots from the top row down, and bit 7 is a
 * marker that belongs on the first column. Two helpers find an entry and copy out its columns, and
 * a third merges the columns into the set of rows used. All of them trust the width byte, whose
 * range the first test checks.
 */
#include "model/font_tables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string_view>
#include <vector>

namespace {

using model::FontTable;
using model::kFontTables;

// The character must lie in 0x20 to 0x7E. With eight-byte entries 'A' (0x41) is number 33 and
// starts at byte 264. A code below 0x20 would turn into a huge unsigned index.
const std::uint8_t* entry(const FontTable& table, char ch) {
    return &table[static_cast<std::size_t>(ch - 0x20) * model::kFontEntryBytes];
}

// The two pointers pick the vector's range constructor, so e[0] bytes are copied from just after
// the width. The marker bit stays in the first of them.
std::vector<std::uint8_t> columns(const FontTable& table, char ch) {
    const std::uint8_t* e = entry(table, ch);
    return {e + 1, e + 1 + e[0]};
}

TEST(FontTables, EntriesHaveTheMarkerOnTheFirstColumnOnlyAndZeroPadding) {
    for (const FontTable* table : kFontTables)
        for (int ch = 0x20; ch <= 0x7E; ++ch) {
            const std::uint8_t* e = entry(*table, static_cast<char>(ch));
            // The width bounds the loops below, so a bad one ends the test here before they read
            // past the entry. A width of 7 fills the eight bytes and leaves no padding to check.
            ASSERT_GE(e[0], 1);
            ASSERT_LE(e[0], 7);
            EXPECT_TRUE(e[1] & 0x80) << ch;
            for (int b = 2; b <= e[0]; ++b) EXPECT_FALSE(e[b] & 0x80) << ch;
            for (int b = e[0] + 1; b < 8; ++b) EXPECT_EQ(e[b], 0) << ch;
        }
}

TEST(FontTables, WidthSumsAndMostCommonWidths) {
    struct Expect {
        int sum;
        int first_width, first_count, second_width, second_count;  // second_count 0: not checked
    } expect[] = {{363, 3, 31, 5, 29}, {340, 3, 33, 4, 30}, {522, 7, 35, 6, 23},
                  {423, 5, 70, 0, 0},  {398, 5, 58, 0, 0},  {443, 5, 67, 0, 0}};
    for (int f = 0; f < 6; ++f) {
        // Counts how many glyphs have each width. A width that no glyph has reads back as 0 and
        // fails the comparison. For font 1, 31 glyphs of 3 and 29 of 5 make 238 columns, and the
        // other 35 glyphs share the remaining 125.
        std::map<int, int> count;
        int sum = 0;
        for (int i = 0; i < 95; ++i) {
            const int w = (*kFontTables[f])[static_cast<std::size_t>(i) * 8];
            sum += w;
            ++count[w];
        }
        EXPECT_EQ(sum, expect[f].sum) << "font " << f + 1;
        EXPECT_EQ(count[expect[f].first_width], expect[f].first_count) << "font " << f + 1;
        // No width may be more frequent than the one named first, though a tie would pass.
        for (const auto& [width, n] : count)
            EXPECT_LE(n, expect[f].first_count) << "font " << f + 1;
        if (expect[f].second_count) {
            EXPECT_EQ(count[expect[f].second_width], expect[f].second_count) << "font " << f + 1;
        }
    }
}

TEST(FontTables, TellingGlyphsAreExact) {
    struct Glyph {
        char ch;
        // One list per font, in the order of kFontTables, with the marker left in the first byte.
        // Font 1's '!' is 0xAF: the marker plus 0x2F, dots in rows 0 to 3 and row 5.
        std::vector<std::vector<std::uint8_t>> per_font;
    } glyphs[] = {
        {' ', {{0x80, 0}, {0x80, 0}, {0x80, 0}, {0x80, 0}, {0x80, 0}, {0x80, 0}}},
        {'!', {{0xAF}, {0xDF}, {0xDF, 0x5F}, {0xDF}, {0xAE}, {0xEF}}},
        {'1',
         {{0x81, 0x3F},
          {0xC2, 0x7F, 0x40},
          {0xC2, 0x7F, 0x7F, 0x40},
          {0xC2, 0x7F, 0x40},
          {0x84, 0x3E},
          {0xC1, 0x41, 0x7F, 0x40, 0x40}}},
        {'A',
         {{0xBC, 0x0A, 0x09, 0x09, 0x09, 0x3E},
          {0xFE, 0x09, 0x09, 0x7E},
          {0xFE, 0x7F, 0x09, 0x09, 0x09, 0x7F, 0x7E},
          {0xFC, 0x12, 0x11, 0x12, 0x7C},
          {0xBC, 0x0A, 0x0A, 0x0A, 0x3C},
          {0xFE, 0x09, 0x09, 0x09, 0x7E}}},
        {'W',
         {{0x9F, 0x20, 0x10, 0x08, 0x10, 0x20, 0x1F},
          {0xBF, 0x40, 0x38, 0x40, 0x3F},
          {0xBF, 0x7F, 0x30, 0x18, 0x30, 0x7F, 0x3F},
          {0xFF, 0x20, 0x10, 0x20, 0x7F},
          {0x9E, 0x20, 0x20, 0x1E, 0x20, 0x20, 0x1E},
          {0xFF, 0x20, 0x1C, 0x20, 0x7F}}},
        {'g',
         {{0x8C, 0x52, 0x7E},
          {0xA6, 0x49, 0x3F},
          {0xC6, 0x4F, 0x49, 0x49, 0x7F, 0x3F},
          {0xC8, 0x54, 0x54, 0x54, 0x3C},
          {0x9C, 0x22, 0x22, 0x2A, 0x3A},
          {0x8E, 0x51, 0x51, 0x51, 0x3F}}},
    };
    for (const Glyph& g : glyphs)
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(columns(*kFontTables[f], g.ch), g.per_font[f]) << g.ch << " font " << f + 1;
}

// Bit r of the result is set when some column has a dot in row r. The marker is masked off so that
// it does not pass for an eighth row. Font 1's '1' gives 0x01 | 0x3F = 0x3F, so row 6 is free.
std::uint8_t rows_used(const FontTable& table, char ch) {
    std::uint8_t rows = 0;
    for (std::uint8_t column : columns(table, ch)) rows |= column & 0x7F;
    return rows;
}

TEST(FontTables, EachFontHasItsLook) {
    // Font 1: digits in rows 0 to 5; of the letters g, j, p, q, y and no others descend into
    // row 6; l, within rows 0 to 5, stays distinct from I and the vertical bar.
    for (char d = '0'; d <= '9'; ++d) EXPECT_EQ(rows_used(model::FONT_TABLE1, d) & 0x40, 0) << d;
    for (int ch = 0x20; ch <= 0x7E; ++ch)
        if (std::isalpha(ch)) {
            // Comparing two truth values checks both directions: the five letters must reach row 6
            // and the other letters must not.
            EXPECT_EQ(
                (rows_used(model::FONT_TABLE1, static_cast<char>(ch)) & 0x40) != 0,
                std::string_view("gjpqy").find(static_cast<char>(ch)) != std::string_view::npos)
                << static_cast<char>(ch);
        }
    for (char other : {'I', '|'})
        EXPECT_NE(columns(model::FONT_TABLE1, 'l'), columns(model::FONT_TABLE1, other)) << other;
    EXPECT_EQ(entry(model::FONT_TABLE1, 'W')[0], 7);
    EXPECT_EQ(entry(model::FONT_TABLE1, 'I')[0], 1);
    // Font 2: the vertical bar is the only glyph 7 wide.
    for (int ch = 0x20; ch <= 0x7E; ++ch)
        EXPECT_EQ(entry(model::FONT_TABLE2, static_cast<char>(ch))[0] == 7, ch == '|') << ch;
    // Font 3: no glyph narrower than 2. Font 4: no glyph 7 wide.
    for (int ch = 0x20; ch <= 0x7E; ++ch) {
        EXPECT_GE(entry(model::FONT_TABLE3, static_cast<char>(ch))[0], 2) << ch;
        EXPECT_LT(entry(model::FONT_TABLE4, static_cast<char>(ch))[0], 7) << ch;
    }
    // Font 5: letters and digits in rows 1 to 5 only; lower case equals the capitals.
    for (int ch = 0x20; ch <= 0x7E; ++ch)
        if (std::isalnum(ch)) {
            // Mask 0x41 is row 0 and row 6 together.
            EXPECT_EQ(rows_used(model::FONT_TABLE5, static_cast<char>(ch)) & 0x41, 0) << ch;
        }
    for (char c = 'a'; c <= 'z'; ++c)
        EXPECT_EQ(columns(model::FONT_TABLE5, c),
                  columns(model::FONT_TABLE5, static_cast<char>(c - 32)))
            << c;
    // Font 6: capitals and digits 5 wide, one of each 6.
    int wide_capitals = 0, wide_digits = 0;
    // The comparison adds 1 for each glyph that is six columns wide.
    for (char c = 'A'; c <= 'Z'; ++c) wide_capitals += entry(model::FONT_TABLE6, c)[0] == 6;
    for (char c = '0'; c <= '9'; ++c) wide_digits += entry(model::FONT_TABLE6, c)[0] == 6;
    EXPECT_EQ(wide_capitals, 1);
    EXPECT_EQ(wide_digits, 1);
}

// Bold: vertical strokes are two columns thick. Checked as: every column of a capital with five
// or more dots shares at least three of them with a neighbouring column (curves included).
TEST(FontTables, FontThreeVerticalStrokesAreTwoColumnsThick) {
    for (char c = 'A'; c <= 'Z'; ++c) {
        // These letters are exempt from the rule.
        if (c == 'W' || c == 'M' || c == 'N' || c == 'V' || c == 'X' || c == 'Y' || c == 'Z')
            continue;
        const std::vector<std::uint8_t> cols = columns(model::FONT_TABLE3, c);
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const std::uint8_t dots = cols[i] & 0x7F;
            // A column with fewer than five dots does not count as a vertical stroke. In 'A' the
            // columns 0x09 have two dots and are passed over, while 0x7E has six and shares all
            // six with the 0x7F beside it.
            if (__builtin_popcount(dots) < 5) continue;
            // The edge columns have one neighbour, so the index is tested before the neighbour is
            // read.
            const bool left = i > 0 && __builtin_popcount((cols[i - 1] & 0x7F) & dots) >= 3;
            const bool right =
                i + 1 < cols.size() && __builtin_popcount((cols[i + 1] & 0x7F) & dots) >= 3;
            EXPECT_TRUE(left || right) << c << " column " << i;
        }
    }
}

}  // namespace
