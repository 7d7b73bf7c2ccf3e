#include "model/deletion.h"

#include <algorithm>
#include <cstring>

#include "model/character_entry.h"
#include "model/column_buffer.h"
#include "model/cursor_movement.h"
#include "screen/view.h"

namespace {

// HIT_RIGHT_WALL, BACKFILL: columns `from` to 287 move left by `distance`, lowest first.
void close_gap(DataArea& d, int from, int distance) {
    std::memmove(&d.CHAR_BUF[from - distance], &d.CHAR_BUF[from],
                 static_cast<std::size_t>(kColumns - from));
}

// PAD_BLANKS: blank columns `from` to 287.
void pad_blanks(DataArea& d, int from) {
    std::fill(std::begin(d.CHAR_BUF) + from, std::end(d.CHAR_BUF), kBlankColumn);
}

}  // namespace

Outcome SHOW_DELETE(Editor& e) {
    e.d.THRESHOLD = kCompareMode;
    UPDATE_SCREEN(e);
    UPDATE_CURSOR(e);
    return Outcome::kDone;
}

Outcome PROCEED_2DELETE(Editor& e) {
    DataArea& d = e.d;
    const int s = d.NEW_CURSOR;
    // FIND_MSB_SET3: the end of the character, in TEMP_CURSOR; column 287 is never examined.
    d.TEMP_CURSOR = static_cast<std::uint16_t>(s + 1);
    while (d.TEMP_CURSOR != kLastColumn && !is_marked(d.CHAR_BUF[d.TEMP_CURSOR])) ++d.TEMP_CURSOR;
    if (d.TEMP_CURSOR == kLastColumn) {
        pad_blanks(d, s);  // SETUP_PAD: no character follows before 287
    } else {
        const int distance = d.TEMP_CURSOR - s;
        close_gap(d, d.TEMP_CURSOR, distance);
        pad_blanks(d, kColumns - distance);
    }
    d.TEMP_CURSOR = static_cast<std::uint16_t>(s);
    return SHOW_DELETE(e);
}

Outcome DELETE_KEY(Editor& e) {
    DataArea& d = e.d;
    if (d.NEW_CURSOR == kLastColumn) {
        d.CHAR_BUF[kLastColumn] = kBlankColumn;
        d.TEMP_CURSOR = kLastColumn;
        return SHOW_DELETE(e);
    }
    return PROCEED_2DELETE(e);
}

// FIND_MSB_SET4 is the search of Left: the start of the character before the cursor.
Outcome BACKSPACE(Editor& e) {
    DataArea& d = e.d;
    if (d.NEW_CURSOR == 0) return Outcome::kRefused;
    d.NEW_CURSOR = static_cast<std::uint16_t>(FIND_MSB_SET(d, d.NEW_CURSOR - 1));
    return PROCEED_2DELETE(e);
}

Outcome CTRL_BACKSPACE_CHECK(Editor& e) {
    DataArea& d = e.d;
    const int i = d.NEW_CURSOR;
    if (i == 0) return Outcome::kRefused;
    d.TEMP_CURSOR = static_cast<std::uint16_t>(i);
    d.NEW_CURSOR = static_cast<std::uint16_t>(i - 1);
    close_gap(d, i, 1);
    d.CHAR_BUF[kLastColumn] = kBlankColumn;
    d.TEMP_CURSOR = static_cast<std::uint16_t>(i - 1);
    return SHOW_DELETE(e);
}

Outcome INSERT_CHECK(Editor& e) {
    DataArea& d = e.d;
    const int i = d.NEW_CURSOR;
    if (i < kLastColumn) {  // SHIFT_BUFFER2: rightmost first; the former column 287 is lost
        for (int src = kLastColumn - 1; src >= i; --src) d.CHAR_BUF[src + 1] = d.CHAR_BUF[src];
    }
    d.CHAR_BUF[i] = kBlankColumn;  // SKIP_BUF_SHIFT2
    return SKIP_BLANK_COLUMN(e);
}
