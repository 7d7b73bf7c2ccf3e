#include "model/cursor_movement.h"

#include "model/column_buffer.h"
#include "screen/view.h"

namespace {

// The last column of screen n (0 to 11).
constexpr int last_column_of_screen(int n) {
    return kScreenColumns * (n + 1) - 1;
}
constexpr int kLastTabSource = last_column_of_screen(10);  // 263: Tab is refused from screen 11
constexpr int kLastDownSource = 215;  // Down is refused from display line 3

Outcome move_to(Editor& e, int column) {
    e.d.NEW_CURSOR = static_cast<std::uint16_t>(column);
    UPDATE_CURSOR(e);
    return Outcome::kDone;
}

}  // namespace

int FIND_MSB_SET(const DataArea& d, int from) {
    int j = from;
    while (j > 0 && !is_marked(d.CHAR_BUF[j])) --j;
    return j;
}

int FIND_CHARACTER2(const DataArea& d, int from) {
    int j = from;
    while (!is_marked(d.CHAR_BUF[j]) && j != kLastColumn) ++j;
    return j;
}

Outcome LEFT_ARROW(Editor& e) {
    const int i = e.d.NEW_CURSOR;
    if (i == 0) return Outcome::kRefused;
    return move_to(e, FIND_MSB_SET(e.d, i - 1));
}

Outcome RIGHT_ARROW(Editor& e) {
    const int i = e.d.NEW_CURSOR;
    if (i == kLastColumn) return Outcome::kRefused;
    int j = i + 1;
    while (j < kLastColumn && !is_marked(e.d.CHAR_BUF[j])) ++j;  // column 287 is not examined
    return move_to(e, j);
}

// FIND_CHARACTER: the start of the character holding the same position one line up.
Outcome UP_ARROW(Editor& e) {
    const int i = e.d.NEW_CURSOR;
    if (i < kLineColumns) return Outcome::kRefused;
    return move_to(e, FIND_MSB_SET(e.d, i - kLineColumns));
}

Outcome SEARCH_4_CHAR(Editor& e) {
    return move_to(e, FIND_CHARACTER2(e.d, e.d.NEW_CURSOR));
}

Outcome DN_ARROW(Editor& e) {
    const int i = e.d.NEW_CURSOR;
    if (i > kLastDownSource) return Outcome::kRefused;
    e.d.NEW_CURSOR = static_cast<std::uint16_t>(i + kLineColumns);
    return SEARCH_4_CHAR(e);
}

// FIND_TAB: the first screen start greater than the cursor, 264 when none of 24..240 is.
Outcome TAB_CURSOR(Editor& e) {
    const int i = e.d.NEW_CURSOR;
    if (i > kLastTabSource) return Outcome::kRefused;
    int target = kColumns - kScreenColumns;
    for (int candidate = kScreenColumns; candidate <= kLastTabSource; candidate += kScreenColumns) {
        if (candidate > i) {
            target = candidate;
            break;
        }
    }
    e.d.NEW_CURSOR = static_cast<std::uint16_t>(target);
    return SEARCH_4_CHAR(e);
}

// FIND_TAB_L: the start of the screen before the cursor's, 0 from screens 0 and 1.
Outcome TAB_LEFT(Editor& e) {
    const int i = e.d.NEW_CURSOR;
    if (i == 0) return Outcome::kRefused;
    int target = 0;
    // Past the last column of screen n (10 down to 1), the target is the first column of
    // screen n, the one before the cursor's.
    for (int bound = last_column_of_screen(10); bound >= last_column_of_screen(1);
         bound -= kScreenColumns) {
        if (i > bound) {
            target = bound - (kScreenColumns - 1);
            break;
        }
    }
    e.d.NEW_CURSOR = static_cast<std::uint16_t>(target);
    return SEARCH_4_CHAR(e);
}
