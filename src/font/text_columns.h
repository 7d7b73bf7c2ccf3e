// Text drawn in a BDF font as the columns of one character of the message, as a picture is:
// the glyphs of its characters side by side by their advance widths, on the sign's seven rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "font/bdf_font.h"

namespace font {

inline constexpr int kSignRows = 7;

// Which rows of the font go onto the sign: `count` rows from `first`, counted from 0 at the top
// of the font (its FONT_ASCENT row).
struct RowRange {
    int first = 0;
    int count = 0;
};

// The rows of `font` the sign shows: `asked` (refused when it lies outside the font or holds
// more than seven rows), or without it all of a font at most seven rows tall (a taller font is
// refused with its size).
std::variant<RowRange, std::string> sign_rows(const BdfFont& font, std::optional<RowRange> asked);

struct TextColumns {
    // The column bytes, bits 0-6 the dots from the top row down, the character-start marker on
    // the first column.
    std::vector<std::uint8_t> columns;
    // The characters the font has no glyph for, each once in the order met: drawn as a box.
    std::vector<char32_t> missing;
    // The characters whose glyphs have dots outside `rows`, which are left out.
    std::vector<char32_t> cut;
};

// Draws UTF-8 `text` in `font` on `rows`: each glyph at the pen by its bounding box, the pen then
// moving on by its advance width, and one blank column more after a glyph whose dots reach the
// end of its advance (the font leaves no gap of its own there). A tab or a line break is drawn as
// a space. Refused: empty text, bytes that are no UTF-8, and text wider than the message.
std::variant<TextColumns, std::string> text_columns(const BdfFont& font, std::string_view text,
                                                    RowRange rows);

// "Š (U+0160)".
std::string describe_character(char32_t code);

}  // namespace font
