#include "model/character_entry.h"

#include <cassert>
#include <cstring>

#include "model/font_tables.h"
#include "screen/view.h"

Outcome SKIP_BLANK_COLUMN(Editor& e) {
    e.d.TEMP_CURSOR = e.d.OLD_CURSOR;
    e.d.THRESHOLD = kCompareMode;
    UPDATE_SCREEN(e);
    UPDATE_CURSOR(e);
    return Outcome::kDone;
}

Outcome enter_character(Editor& e, std::uint8_t ch) {
    DataArea& d = e.d;
    assert(d.FONTBASE >= 1 && d.FONTBASE <= model::kFontCount);
    const model::FontTable& table = *model::kFontTables[d.FONTBASE - 1];
    const int entry = (ch - model::kFirstGlyphCode) * model::kFontEntryBytes;
    d.CHAR_WIDTH = table[entry];
    d.FONT_PTR = static_cast<std::uint16_t>(entry + 1);
    const int i = d.NEW_CURSOR;
    const int w = d.CHAR_WIDTH;
    // Fit test: the glyph's last column must be at most 287; its spacing column may fall off.
    int n = i + w + 1;
    if (n > kColumns + 1) return Outcome::kRefused;
    if (n > kLastColumn) n = kLastColumn;  // the cursor never passes column 287

    // FITS_BUFFER
    d.OLD_CURSOR = static_cast<std::uint16_t>(i);
    d.NEW_CURSOR = static_cast<std::uint16_t>(n);
    // SHIFT_BUFFER: the tail moves right by w + 1, rightmost first; its last w + 1 columns are
    // lost.
    if (n < kLastColumn)  // columns i to 286 - w, to i + w + 1 on
        std::memmove(&d.CHAR_BUF[i + w + 1], &d.CHAR_BUF[i],
                     static_cast<std::size_t>(kLastColumn - w - i));
    // SKIP_BUF_SHIFT, LOAD_CHARACTER
    std::memcpy(&d.CHAR_BUF[i], table.data() + d.FONT_PTR, static_cast<std::size_t>(w));
    if (i + w < kColumns) d.CHAR_BUF[i + w] = kSpacingColumn;
    return SKIP_BLANK_COLUMN(e);
}
