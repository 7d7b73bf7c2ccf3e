// The column buffer: the message as 288 column bytes (bits 0-6 the dots from the top, bit 7 the
// character-start marker), its shadow, and the blank state of the restart sequence.
#pragma once

#include "editor.h"
#include "model/font_tables.h"

constexpr bool is_marked(std::uint8_t column) {
    return (column & model::kMarker) != 0;
}

// BLANK_BUF: every column of CHAR_BUF blank.
void BLANK_BUF(Editor& e);
// BLANK_OLD: every shadow byte differs from a blank column, so the next refresh draws all.
void BLANK_OLD(Editor& e);
// REINITIALIZE: the cursor variables to 0, THRESHOLD to compare mode.
void REINITIALIZE(Editor& e);
