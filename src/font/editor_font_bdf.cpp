/*
 * Converts the packed glyph tables into the text of a BDF font. Table entries hold one byte a
 * column with bit 0 as the top row, while a BDF bitmap holds one byte a row with the leftmost dot
 * in the high bit, so the export transposes each glyph. It first reads the glyphs for the baseline
 * and the average width, which the header needs, and then goes through them again to write the
 * bitmaps. Every read goes through editor_glyph, which checks neither the font number nor the
 * code.
 */
#include "font/editor_font_bdf.h"

#include <algorithm>
#include <cstdio>

#include "model/font_tables.h"

namespace font {

namespace {

constexpr int kPixelSize = model::kGlyphRows;
// Feeds only the two RESOLUTION properties; the FONT and SIZE lines spell their 75s out, so change
// them together.
constexpr int kResolution = 75;

// Rows above the baseline: down to the lowest dot of the font's capital A.
int ascent_of(int font) {
    const std::uint8_t* a = editor_glyph(font, 'A');
    int lowest = 0;
    for (int c = 0; c < a[0]; ++c)
        for (int row = 0; row < model::kGlyphRows; ++row)
            if (a[1 + c] & (1u << row)) lowest = std::max(lowest, row);
    // Row indexes count from 0 at the top, so an A whose lowest dot is in row 6 gives an ascent of
    // 7 and a descent of 0.
    return lowest + 1;
}

std::string hex_byte(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

}  // namespace

const std::uint8_t* editor_glyph(int font, int code) {
    // Fonts count from 1 and codes from 0x20: 'A' (0x41) is entry 33, which starts at byte 264 of
    // its table.
    const model::FontTable& table = *model::kFontTables[static_cast<std::size_t>(font - 1)];
    return &table[static_cast<std::size_t>(code - model::kFirstGlyphCode) * model::kFontEntryBytes];
}

std::string editor_font_name(int font) {
    // As the editor's help page names them under F1 to F6.
    static constexpr const char* kNames[model::kFontCount] = {
        "QUELM CHIC", "QUELM FONT", "QUELM BOLDO", "QUELM DATA", "MINI-7 FONT", "MONO ZARN"};
    return kNames[font - 1];
}

std::string editor_font_bdf(int font) {
    const int ascent = ascent_of(font);
    const int descent = model::kGlyphRows - ascent;
    int total_width = 0;
    for (int code = model::kFirstGlyphCode; code <= model::kLastGlyphCode; ++code)
        total_width += editor_glyph(font, code)[0] + 1;
    // In tenths of a pixel, multiplied before the division to keep the first decimal: 532 columns
    // over 95 glyphs give 56.
    const int average_tenths = total_width * 10 / model::kGlyphCount;
    const std::string n = std::to_string(font);
    std::string out;
    const auto line = [&](const std::string& text) { out += text + "\n"; };
    line("STARTFONT 2.1");
    line("COMMENT " + editor_font_name(font) + ", font " + n + " (F" + n +
         ") of the QUELM editor.");
    line("COMMENT Each glyph as the editor types it; its advance (DWIDTH) is one column");
    line("COMMENT wider, for the spacing column after it.");
    // The sizes, resolution, spacing and average width in this name repeat the properties below
    // and must agree with them.
    line("FONT -QUELM-" + editor_font_name(font) + "-Medium-R-Normal--" +
         std::to_string(kPixelSize) + "-" + std::to_string(kPixelSize * 10) + "-75-75-P-" +
         std::to_string(average_tenths) + "-ISO10646-1");
    line("SIZE " + std::to_string(kPixelSize) + " 75 75");
    line("FONTBOUNDINGBOX " + std::to_string(model::kMaxGlyphWidth) + " " +
         std::to_string(model::kGlyphRows) + " 0 " + std::to_string(-descent));
    // Must equal the number of property lines up to ENDPROPERTIES; adding or removing one changes
    // it.
    line("STARTPROPERTIES 17");
    line("FOUNDRY \"QUELM\"");
    line("FAMILY_NAME \"" + editor_font_name(font) + "\"");
    line("WEIGHT_NAME \"Medium\"");
    line("SLANT \"R\"");
    line("SETWIDTH_NAME \"Normal\"");
    line("ADD_STYLE_NAME \"\"");
    line("PIXEL_SIZE " + std::to_string(kPixelSize));
    line("POINT_SIZE " + std::to_string(kPixelSize * 10));
    line("RESOLUTION_X " + std::to_string(kResolution));
    line("RESOLUTION_Y " + std::to_string(kResolution));
    line("SPACING \"P\"");
    line("AVERAGE_WIDTH " + std::to_string(average_tenths));
    line("CHARSET_REGISTRY \"ISO10646\"");
    line("CHARSET_ENCODING \"1\"");
    line("FONT_ASCENT " + std::to_string(ascent));
    line("FONT_DESCENT " + std::to_string(descent));
    line("DEFAULT_CHAR 32");
    line("ENDPROPERTIES");
    // BDF readers expect this many STARTCHAR blocks, so it has to match the range of the loop
    // below.
    line("CHARS " + std::to_string(model::kGlyphCount));
    for (int code = model::kFirstGlyphCode; code <= model::kLastGlyphCode; ++code) {
        const std::uint8_t* entry = editor_glyph(font, code);
        const int width = entry[0];
        const int advance = width + 1;
        char name[8];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
        line(std::string("STARTCHAR ") + name);
        line("ENCODING " + std::to_string(code));
        // Scalable width in thousandths of the point size, as font tools compute it.
        line("SWIDTH " + std::to_string(advance * 1000 / kPixelSize) + " 0");
        line("DWIDTH " + std::to_string(advance) + " 0");
        // The offset of -descent puts the bottom of the box under the baseline, so the full seven
        // rows are written even for a glyph with blank ones.
        line("BBX " + std::to_string(width) + " " + std::to_string(model::kGlyphRows) + " 0 " +
             std::to_string(-descent));
        line("BITMAP");
        for (int row = 0; row < model::kGlyphRows; ++row) {
            // Gathers one row across the columns, column 0 going to 0x80: a row lit in columns 0
            // and 4 becomes 0x88. The unused low bits stay 0 as the padding BDF wants.
            unsigned bits = 0;
            for (int c = 0; c < width; ++c)
                if (entry[1 + c] & (1u << row)) bits |= 0x80u >> c;
            line(hex_byte(bits));
        }
        line("ENDCHAR");
    }
    line("ENDFONT");
    return out;
}

}  // namespace font
