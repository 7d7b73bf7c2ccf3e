/*
 * Searches outward from the cursor's column, recording for each column the move that first reached
 * it. Those records are then followed back from the target and reversed into playing order.
 * move_key turns one such move into a key press.
 */
#include "cursor_keys.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>

namespace web {

std::vector<CursorMove> cursor_keys(const DataArea& d, int column) {
    column = std::clamp(column, 0, kLastColumn);
    const int from = std::clamp(static_cast<int>(d.NEW_CURSOR), 0, kLastColumn);
    const int to = FIND_MSB_SET(d, column);
    // Breadth first: each column reached is remembered with the column and move it came by.
    struct Step {
        int at = -1;
        CursorMove move = CursorMove::kLeft;
    };
    std::array<std::optional<Step>, kColumns> came{};
    // The start counts as visited, with `at` -1 to end the walk back; when from equals to, the
    // search never runs and no moves result.
    came[from] = Step{};
    std::deque<int> queue{from};
    while (!queue.empty() && !came[to]) {
        const int at = queue.front();
        queue.pop_front();
        for (const CursorMove move : kCursorMoves) {
            const std::optional<int> next = cursor_target(d, move, at);
            // First arrival wins: columns leave the queue in order of distance, so a later route
            // is never shorter.
            if (!next || came[*next]) continue;
            came[*next] = Step{at, move};
            queue.push_back(*next);
        }
    }
    std::vector<CursorMove> moves;
    if (!came[to]) return moves;
    // From 5 to 9 by way of 7: came[9] holds 7, came[7] holds 5, came[5] holds -1, so two moves
    // are gathered, last first.
    for (int at = to; came[at]->at >= 0; at = came[at]->at) moves.push_back(came[at]->move);
    std::reverse(moves.begin(), moves.end());
    return moves;
}

MoveKey move_key(CursorMove move) {
    switch (move) {
        case CursorMove::kLeft:
            return {"ArrowLeft", false};
        case CursorMove::kRight:
            return {"ArrowRight", false};
        case CursorMove::kUp:
            return {"ArrowUp", false};
        case CursorMove::kDown:
            return {"ArrowDown", false};
        case CursorMove::kTab:
            return {"Tab", false};
        case CursorMove::kShiftTab:
            return {"Tab", true};
    }
    return {"", false};
}

}  // namespace web
