// Character entry: the glyph of a printable character from the selected font is inserted at
// the cursor with one spacing column after it, the rest of the message moving right.
#pragma once

#include "editor.h"

// Enters character `ch` (0x20 to 0x7E): FITS_BUFFER, SHIFT_BUFFER, SKIP_BUF_SHIFT,
// LOAD_CHARACTER, then SKIP_BLANK_COLUMN. Refused when the glyph does not fit before column 288.
Outcome enter_character(Editor& e, std::uint8_t ch);
// The refresh tail of character entry and Insert: redraw from OLD_CURSOR, move the cursor.
Outcome SKIP_BLANK_COLUMN(Editor& e);
