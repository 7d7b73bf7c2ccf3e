// Cursor movement by character, display line and screen. Every move ends on the first column
// of a character, found through the markers, or at an end of the buffer; only the cursor mark
// is redrawn.
#pragma once

#include <optional>

#include "editor.h"

// The six moves, as the keys Left, Right, Up, Down, Tab and Shift-Tab make them.
enum class CursorMove { kLeft, kRight, kUp, kDown, kTab, kShiftTab };
inline constexpr CursorMove kCursorMoves[] = {CursorMove::kLeft, CursorMove::kRight,
                                              CursorMove::kUp,   CursorMove::kDown,
                                              CursorMove::kTab,  CursorMove::kShiftTab};
// The column `move` takes the cursor to from column `from`, without moving it; nullopt where the
// editor refuses the key. The handlers below move the cursor there.
std::optional<int> cursor_target(const DataArea& d, CursorMove move, int from);

Outcome LEFT_ARROW(Editor& e);
Outcome RIGHT_ARROW(Editor& e);
Outcome UP_ARROW(Editor& e);
Outcome DN_ARROW(Editor& e);
Outcome TAB_CURSOR(Editor& e);
Outcome TAB_LEFT(Editor& e);
// The forward search from NEW_CURSOR shared by Down, Tab and Shift-Tab, then the cursor move.
Outcome SEARCH_4_CHAR(Editor& e);

// The nearest marked column at or before `from`, or 0; column 0 is never examined.
int FIND_MSB_SET(const DataArea& d, int from);
// The first marked column at or after `from`, or 287 (FIND_CHARACTER2).
int FIND_CHARACTER2(const DataArea& d, int from);
