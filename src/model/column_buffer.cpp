/*
 * Fills the column buffer and its shadow with constants and resets the cursor variables; nothing
 * here redraws the screen.
 */
#include "model/column_buffer.h"

#include <algorithm>

#include "screen/view.h"

void BLANK_BUF(Editor& e) {
    std::fill(std::begin(e.d.CHAR_BUF), std::end(e.d.CHAR_BUF), kBlankColumn);
}

void BLANK_OLD(Editor& e) {
    std::fill(std::begin(e.d.CHAR_OLD), std::end(e.d.CHAR_OLD), kShadowResetByte);
}

void REINITIALIZE(Editor& e) {
    e.d.NEW_CURSOR = 0;
    e.d.OLD_CURSOR = 0;
    e.d.TEMP_CURSOR = 0;
    e.d.THRESHOLD = kCompareMode;
}
