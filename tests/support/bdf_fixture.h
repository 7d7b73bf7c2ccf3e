// A small 7-pixel BDF font written for the tests, in the style font tools write: tight bounding
// boxes with offsets, one glyph with no gap of its own after it, an unencoded glyph. It has
// space, r, t, u, Å, Ä and Ö, and lacks the rest (Š, € among them).
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

inline constexpr std::string_view kFixtureBdf = R"(STARTFONT 2.1
COMMENT Test Sans 7, drawn for the QUELM tests
FONT -Test-Test Sans-Medium-R-Normal--7-70-75-75-P-50-ISO10646-1
SIZE 7 75 75
FONTBOUNDINGBOX 5 7 0 -1
STARTPROPERTIES 5
FAMILY_NAME "Test Sans"
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
FONT_ASCENT 6
FONT_DESCENT 1
ENDPROPERTIES
CHARS 8
STARTCHAR space
ENCODING 32
SWIDTH 571 0
DWIDTH 4 0
BBX 0 0 0 0
BITMAP
ENDCHAR
STARTCHAR r
ENCODING 114
SWIDTH 714 0
DWIDTH 5 0
BBX 3 4 1 0
BITMAP
A0
C0
80
80
ENDCHAR
STARTCHAR t
ENCODING 116
SWIDTH 428 0
DWIDTH 3 0
BBX 3 5 0 0
BITMAP
40
E0
40
40
20
ENDCHAR
STARTCHAR u
ENCODING 117
SWIDTH 714 0
DWIDTH 5 0
BBX 4 4 0 0
BITMAP
90
90
90
70
ENDCHAR
STARTCHAR Aring
ENCODING 197
SWIDTH 857 0
DWIDTH 6 0
BBX 5 7 0 -1
BITMAP
20
50
20
50
F8
88
88
ENDCHAR
STARTCHAR Adieresis
ENCODING 196
SWIDTH 857 0
DWIDTH 6 0
BBX 5 6 0 0
BITMAP
50
00
70
88
F8
88
ENDCHAR
STARTCHAR Odieresis
ENCODING 214
SWIDTH 857 0
DWIDTH 6 0
BBX 5 6 0 0
BITMAP
50
00
70
88
88
70
ENDCHAR
STARTCHAR logo
ENCODING -1
SWIDTH 857 0
DWIDTH 6 0
BBX 5 1 0 0
BITMAP
F8
ENDCHAR
ENDFONT
)";

// "Šutr ÅÄÖ €" in the fixture, Š and € as the placeholder box, one art row a dot row.
inline const std::string kFixtureText = "\xC5\xA0utr \xC3\x85\xC3\x84\xC3\x96 \xE2\x82\xAC";
inline constexpr std::string_view kFixtureTextArt[7] = {
    "#####.....................#....#.#...#.#......#####.",
    "#...#.......#............#.#..................#...#.",
    "#...#.#..#.###..#.#.......#....###...###......#...#.",
    "#...#.#..#..#...##.......#.#..#...#.#...#.....#...#.",
    "#...#.#..#..#...#.......#####.#####.#...#.....#...#.",
    "#...#..###...#..#.......#...#.#...#..###......#...#.",
    "#####...................#...#.................#####.",
};

}  // namespace testing_support
