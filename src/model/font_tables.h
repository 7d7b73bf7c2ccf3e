// The six dot-matrix fonts: 95 glyphs each, in 8-byte font entries.
//
// Entry layout: byte 0 the width w (1 to 7), bytes 1..w the glyph columns (bits 0-6 the dots from
// the top row down, bit 7 the character-start marker on the first column only), zero padding.
// The glyphs are drawn as text art in src/model/fonts/font_N.inc and parsed at compile time.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace model {

inline constexpr int kFontCount = 6;
inline constexpr int kGlyphCount = 95;  // character codes 0x20 to 0x7E
inline constexpr int kFirstGlyphCode = 0x20;
inline constexpr int kLastGlyphCode = 0x7E;
inline constexpr int kFontEntryBytes = 8;
inline constexpr int kMaxGlyphWidth = 7;
inline constexpr int kGlyphRows = 7;
inline constexpr std::uint8_t kMarker = 0x80;

using FontTable = std::array<std::uint8_t, kGlyphCount * kFontEntryBytes>;

// The width of every glyph, one digit per character code from 0x20 to 0x7E. The drawn glyphs
// must match these exactly; the build fails otherwise.
inline constexpr std::array<std::string_view, kFontCount> kGlyphWidths = {
    "2145556233531313"
    "5255555565113335"
    "6665655651365666"
    "5654565755523234"
    "2332332331231533"
    "332333353333535",
    "2135545222332315"
    "4344444444124343"
    "5444433443443554"
    "4444545555535355"
    "2333334331331533"
    "343333354343735",
    "2257665233552526"
    "7477777777224444"
    "6777766774776777"
    "7777677776746455"
    "2665665662562756"
    "675446576664747",
    "2135555133552415"
    "5355555555124545"
    "5555556553555555"
    "5555555555535355"
    "3555554553542555"
    "555555555554545",
    "2145555222552313"
    "5255555555123434"
    "5555544551554555"
    "5555555755523234"
    "2555544551554555"
    "555555575553134",
    "2155556233552513"
    "5555655555126565"
    "7555555555555555"
    "5655555555543456"
    "3555555555545555"
    "565556555554146",
};

namespace font_art {

// Reading errors are thrown during constant evaluation, so a malformed font stops the build.
struct FontArtError {
    const char* what;
};

constexpr bool is_row_char(char c) {
    return c == '#' || c == '.';
}

constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw FontArtError{"bad hex digit in a glyph header"};
}

// Parses a font drawn as text art:
//   char 0x41 A          a header: the code in hex, then the character itself (or "space")
//   .####.               seven rows, '#' a lit dot, '.' an unlit one, one character per column
//   ...
// Lines starting with "//" and empty lines are ignored. Glyphs come in code order, all 95.
constexpr FontTable parse_font(std::string_view art) {
    FontTable table{};
    int next_code = kFirstGlyphCode;
    std::size_t pos = 0;
    auto next_line = [&]() -> std::string_view {
        std::size_t end = art.find('\n', pos);
        if (end == std::string_view::npos) end = art.size();
        std::string_view line = art.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        return line;
    };
    while (pos < art.size()) {
        std::string_view line = next_line();
        if (line.empty() || line.starts_with("//")) continue;
        if (!line.starts_with("char 0x") || line.size() < 10)
            throw FontArtError{"expected a glyph header 'char 0xHH C'"};
        int code = hex_value(line[7]) * 16 + hex_value(line[8]);
        if (code != next_code) throw FontArtError{"glyphs out of code order"};
        std::string_view label = line.substr(10);
        if (code == ' ' ? label != "space" : (label.size() != 1 || label[0] != code))
            throw FontArtError{"glyph header names another character"};
        const std::size_t entry =
            static_cast<std::size_t>(code - kFirstGlyphCode) * kFontEntryBytes;
        std::size_t width = 0;
        for (int row = 0; row < kGlyphRows; ++row) {
            std::string_view dots = next_line();
            if (row == 0) width = dots.size();
            if (dots.size() != width || width < 1 || width > kMaxGlyphWidth)
                throw FontArtError{"glyph rows must all have the glyph's width, 1 to 7"};
            for (std::size_t col = 0; col < width; ++col) {
                if (!is_row_char(dots[col])) throw FontArtError{"glyph rows hold only '#' and '.'"};
                if (dots[col] == '#')
                    table[entry + 1 + col] |= static_cast<std::uint8_t>(1u << row);
            }
        }
        table[entry] = static_cast<std::uint8_t>(width);
        table[entry + 1] |= kMarker;
        ++next_code;
    }
    if (next_code != kLastGlyphCode + 1) throw FontArtError{"a font needs all 95 glyphs"};
    return table;
}

constexpr bool widths_match(const FontTable& table, std::string_view widths) {
    for (int i = 0; i < kGlyphCount; ++i)
        if (table[static_cast<std::size_t>(i) * kFontEntryBytes] != widths[i] - '0') return false;
    return true;
}

}  // namespace font_art

inline constexpr FontTable FONT_TABLE1 = font_art::parse_font(
#include "model/fonts/font_1.inc"
);
inline constexpr FontTable FONT_TABLE2 = font_art::parse_font(
#include "model/fonts/font_2.inc"
);
inline constexpr FontTable FONT_TABLE3 = font_art::parse_font(
#include "model/fonts/font_3.inc"
);
inline constexpr FontTable FONT_TABLE4 = font_art::parse_font(
#include "model/fonts/font_4.inc"
);
inline constexpr FontTable FONT_TABLE5 = font_art::parse_font(
#include "model/fonts/font_5.inc"
);
inline constexpr FontTable FONT_TABLE6 = font_art::parse_font(
#include "model/fonts/font_6.inc"
);

inline constexpr std::array<const FontTable*, kFontCount> kFontTables = {
    &FONT_TABLE1, &FONT_TABLE2, &FONT_TABLE3, &FONT_TABLE4, &FONT_TABLE5, &FONT_TABLE6};

static_assert(font_art::widths_match(FONT_TABLE1, kGlyphWidths[0]), "font 1 widths");
static_assert(font_art::widths_match(FONT_TABLE2, kGlyphWidths[1]), "font 2 widths");
static_assert(font_art::widths_match(FONT_TABLE3, kGlyphWidths[2]), "font 3 widths");
static_assert(font_art::widths_match(FONT_TABLE4, kGlyphWidths[3]), "font 4 widths");
static_assert(font_art::widths_match(FONT_TABLE5, kGlyphWidths[4]), "font 5 widths");
static_assert(font_art::widths_match(FONT_TABLE6, kGlyphWidths[5]), "font 6 widths");

}  // namespace model
