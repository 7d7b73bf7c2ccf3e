#include "model/cursor_movement.h"

#include "model/column_buffer.h"
#include "screen/view.h"

namespace {

// The last column of screen n (0 to 11).
constexpr int last_column_of_screen(int n) {
    return kScreenColumns * (n + 1) - 1;
}
constexpr int kLastTabSource = last_column_of_screen(10);  // 263: Tab is refused from screen 11
constexpr int kLastDownSource = 215;                       // Down is refused from display line 3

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

// FIND_CHARACTER (Up): the start of the character holding the same position one line up.
// FIND_TAB (Tab): the first screen start greater than the cursor, 264 when none of 24..240 is.
// FIND_TAB_L (Shift-Tab): the start of the screen before the cursor's, 0 from screens 0 and 1.
// Down, Tab and Shift-Tab end with the forward search from the column they found.
std::optional<int> cursor_target(const DataArea& d, CursorMove move, int i) {
    switch (move) {
        case CursorMove::kLeft:
            if (i == 0) return std::nullopt;
            return FIND_MSB_SET(d, i - 1);
        case CursorMove::kRight: {
            if (i == kLastColumn) return std::nullopt;
            int j = i + 1;
            while (j < kLastColumn && !is_marked(d.CHAR_BUF[j])) ++j;  // 287 is not examined
            return j;
        }
        case CursorMove::kUp:
            if (i < kLineColumns) return std::nullopt;
            return FIND_MSB_SET(d, i - kLineColumns);
        case CursorMove::kDown:
            if (i > kLastDownSource) return std::nullopt;
            return FIND_CHARACTER2(d, i + kLineColumns);
        case CursorMove::kTab: {
            if (i > kLastTabSource) return std::nullopt;
            int target = kColumns - kScreenColumns;
            for (int candidate = kScreenColumns; candidate <= kLastTabSource;
                 candidate += kScreenColumns) {
                if (candidate > i) {
                    target = candidate;
                    break;
                }
            }
            return FIND_CHARACTER2(d, target);
        }
        case CursorMove::kShiftTab: {
            if (i == 0) return std::nullopt;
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
            return FIND_CHARACTER2(d, target);
        }
    }
    return std::nullopt;
}

namespace {

Outcome move_by(Editor& e, CursorMove move) {
    const std::optional<int> column = cursor_target(e.d, move, e.d.NEW_CURSOR);
    if (!column) return Outcome::kRefused;
    return move_to(e, *column);
}

}  // namespace

Outcome LEFT_ARROW(Editor& e) {
    return move_by(e, CursorMove::kLeft);
}

Outcome RIGHT_ARROW(Editor& e) {
    return move_by(e, CursorMove::kRight);
}

Outcome UP_ARROW(Editor& e) {
    return move_by(e, CursorMove::kUp);
}

Outcome SEARCH_4_CHAR(Editor& e) {
    return move_to(e, FIND_CHARACTER2(e.d, e.d.NEW_CURSOR));
}

Outcome DN_ARROW(Editor& e) {
    return move_by(e, CursorMove::kDown);
}

Outcome TAB_CURSOR(Editor& e) {
    return move_by(e, CursorMove::kTab);
}

Outcome TAB_LEFT(Editor& e) {
    return move_by(e, CursorMove::kShiftTab);
}
