/*
 * Turns UTF-8 text into sign columns by moving a pen from glyph to glyph and setting a bit for
 * each lit dot. The row range that sign_rows accepts is what text_columns takes as its window onto
 * the font. Text that cannot be drawn comes back as a message in place of the columns, while
 * characters without a glyph and dots outside the window are only noted in the result.
 * describe_character gives a readable name for such a character.
 */
#include "font/text_columns.h"

#include <algorithm>
#include <cstdio>

#include "data_area.h"

namespace font {

namespace {

// Bit 7 is free for this because the seven rows use bits 0 to 6.
constexpr std::uint8_t kMarker = 0x80;
constexpr int kBoxWidth = 5;  // the placeholder box of a character the font lacks

// The code points of UTF-8 `text`, or the byte offset of the first byte that is no UTF-8.
std::variant<std::vector<char32_t>, std::size_t> code_points(std::string_view text) {
    std::vector<char32_t> codes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
        const std::uint8_t lead = byte(pos);
        int length = 0;
        // `least` is the smallest code that needs this many bytes. Anything below it is an
        // overlong form: C0 80 would decode to 0, which is under 0x80.
        char32_t code = 0, least = 0;
        if (lead < 0x80) {
            length = 1, code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            // A continuation byte with no lead before it, or a byte from 0xF8 up, which starts no
            // sequence.
            return pos;
        }
        // A sequence cut short by the end of the text; this has to come before the loop reads its
        // remaining bytes.
        if (pos + static_cast<std::size_t>(length) > text.size()) return pos;
        for (int i = 1; i < length; ++i) {
            const std::uint8_t next = byte(pos + static_cast<std::size_t>(i));
            if ((next & 0xC0) != 0x80) return pos;
            // Each continuation byte adds six bits: C5 A0 gives 5, then 5 * 64 + 0x20 = 0x160.
            code = (code << 6) | (next & 0x3F);
        }
        // Surrogates and values past 0x10FFFF are no characters, even when their bytes are well
        // formed.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return pos;
        codes.push_back(code);
        pos += static_cast<std::size_t>(length);
    }
    return codes;
}

void note_once(std::vector<char32_t>& list, char32_t code) {
    if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
}

// Does not validate: the code must be a real code point, as code_points delivers them.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string describe_character(char32_t code) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code));
    // Control codes are given by number alone, since written out they would act on a terminal
    // instead of showing.
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) return number;
    std::string out;
    append_utf8(out, code);
    return out + " (" + number + ")";
}

std::variant<RowRange, std::string> sign_rows(const BdfFont& font, std::optional<RowRange> asked) {
    const int height = font.height();
    const std::string size = std::to_string(height) + " rows tall (FONT_ASCENT " +
                             std::to_string(font.ascent) + " + FONT_DESCENT " +
                             std::to_string(font.descent) + ")";
    if (!asked) {
        if (height > kSignRows)
            return "the font is " + size + " and the sign has " + std::to_string(kSignRows) +
                   ": choose seven of its rows with --font-rows FIRST-LAST (0 to " +
                   std::to_string(height - 1) + ")";
        // A font shorter than the sign gives a count below seven; its rows then start at the
        // sign's top row.
        return RowRange{0, height};
    }
    // Checked before the position, so the range named in the next message has at least one row.
    if (asked->count < 1 || asked->count > kSignRows)
        return "--font-rows names " + std::to_string(asked->count) + " rows; the sign has " +
               std::to_string(kSignRows);
    // In a font 9 rows tall, seven rows from 2 are rows 2-8 and fit; from 3 they would end at row
    // 9 and are refused.
    if (asked->first < 0 || asked->first + asked->count > height)
        return "--font-rows " + std::to_string(asked->first) + "-" +
               std::to_string(asked->first + asked->count - 1) + " lies outside the font, " +
               "which is " + size + ": rows 0 to " + std::to_string(height - 1);
    return *asked;
}

std::variant<TextColumns, std::string> text_columns(const BdfFont& font, std::string_view text,
                                                    RowRange rows) {
    auto decoded = code_points(text);
    // The offset counts from 0, the message from 1.
    if (const std::size_t* bad = std::get_if<std::size_t>(&decoded))
        return "byte " + std::to_string(*bad + 1) + " of the text is no UTF-8";
    std::vector<char32_t>& codes = std::get<std::vector<char32_t>>(decoded);
    if (codes.empty()) return std::string("the text is empty");

    TextColumns made;
    std::vector<std::uint8_t>& columns = made.columns;
    // Dots drawn at `column` on the sign's `row`; the columns grow as the pen goes right.
    const auto light = [&](int column, int row) {
        if (column < 0) return;
        // Columns skipped by the pen are filled with 0 here, so gaps between glyphs need no
        // drawing of their own.
        if (static_cast<std::size_t>(column) >= columns.size())
            columns.resize(static_cast<std::size_t>(column) + 1, 0);
        columns[static_cast<std::size_t>(column)] |= static_cast<std::uint8_t>(1u << row);
    };
    int pen = 0;
    for (char32_t code : codes) {
        // Done before the lookup, so a font without a space reports the space as missing, not the
        // tab.
        if (code == '\t' || code == '\n' || code == '\r') code = ' ';
        const auto found = font.glyphs.find(code);
        int ink_right = -1;  // the rightmost column this character lights
        int advance = 0;
        if (found == font.glyphs.end()) {
            note_once(made.missing, code);
            // A hollow box as tall as the chosen rows. Its advance is one more than its width, so
            // it brings its own gap.
            for (int x = 0; x < kBoxWidth; ++x)
                for (int row = 0; row < rows.count; ++row)
                    if (x == 0 || x == kBoxWidth - 1 || row == 0 || row == rows.count - 1)
                        light(pen + x, row);
            ink_right = pen + kBoxWidth - 1;
            advance = kBoxWidth + 1;
        } else {
            const BdfGlyph& glyph = found->second;
            // Bitmap row j stands on the font's row (counted from its top) ascent - y - height + j.
            const int top = font.ascent - glyph.y_offset - glyph.height - rows.first;
            bool cut = false;
            for (int j = 0; j < glyph.height; ++j)
                for (int x = 0; x < glyph.width; ++x) {
                    if (!glyph.lit(x, j)) continue;
                    // With ascent 9, y_offset 0, height 7 and rows from 2, `top` is 0 and the
                    // bitmap's first row falls on the sign's first row.
                    const int row = top + j, column = pen + glyph.x_offset + x;
                    // A dot left of column 0 can only be dropped, as the columns start there.
                    // Further along, a negative x_offset just overlaps the previous glyph and the
                    // dots merge.
                    if (row < 0 || row >= rows.count || column < 0) {
                        cut = true;
                        continue;
                    }
                    light(column, row);
                    ink_right = std::max(ink_right, column);
                }
            if (cut) note_once(made.cut, code);
            advance = glyph.advance;
        }
        int next = pen + advance;
        // At pen 0 with advance 5, a dot in column 4 moves the next glyph from 5 to 6. Ink past
        // the advance pushes it further. A glyph with advance 0, such as a combining mark, gets no
        // gap and the pen stays.
        if (advance > 0 && ink_right >= next - 1) next = ink_right + 2;
        // A negative advance never takes the pen back.
        pen = std::max(next, pen);
        // Ends the work on very long text. The pen is already past the limit, so the check below
        // refuses the text and the unfinished lists are dropped; the width it names is the one
        // reached so far.
        if (pen > kColumns + kMaxGlyphSide) break;  // far too wide already: said below
    }
    // The pen counts trailing blank columns, and the column count covers ink that goes beyond the
    // last advance.
    const int width = std::max(pen, static_cast<int>(columns.size()));
    if (width > kColumns)
        return "the text is " + std::to_string(width) + " columns wide in this font; a message " +
               "has " + std::to_string(kColumns);
    if (width == 0) return std::string("the text draws no column in this font");
    // Must come before the marker: text made only of spaces has lit nothing, so `columns` is still
    // empty here.
    columns.resize(static_cast<std::size_t>(width), 0);
    columns[0] |= kMarker;
    return made;
}

}  // namespace font
