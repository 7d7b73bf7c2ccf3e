// A sheet of every glyph of the six fonts, the way font tools show a font's coverage: a panel
// a font, titled with its name, its glyphs in a grid of 16 columns by code (0x20 to 0x7E) with
// the codes along the edges, each glyph as dots over its width and its spacing column.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "message/sign_picture.h"

namespace font {

// The colours of the sheet, by index.
enum SheetColour : std::uint8_t {
    kSheetPaper,    // the background
    kSheetInk,      // titles and codes
    kSheetCell,     // a glyph's columns
    kSheetSpacing,  // its spacing column
    kSheetDot,      // a lit dot
    kSheetColours
};

inline constexpr std::array<message::PaletteColour, kSheetColours> kSheetPalette = {{
    {0xFF, 0xFF, 0xFF},
    {0x30, 0x30, 0x30},
    {0xE4, 0xE4, 0xE4},
    {0xF4, 0xF0, 0xD8},
    {0xD0, 0x28, 0x10},
}};

struct FontSheet {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width x height palette indexes, row by row
};

FontSheet font_sheet();

}  // namespace font
