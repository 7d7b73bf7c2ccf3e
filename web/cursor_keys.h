// The keys that bring the editor's cursor to a tapped character: the fewest of the editor's own
// six cursor moves (model/cursor_movement), found by a search over the message's columns.
#pragma once

#include <vector>

#include "data_area.h"
#include "model/cursor_movement.h"

namespace web {

// The moves that take the cursor from where it stands to the start of the character holding
// `column` (none when it is there, or when no moves reach it).
std::vector<CursorMove> cursor_keys(const DataArea& d, int column);

// The key and Shift of a move, as KeyboardEvent.key names it.
struct MoveKey {
    const char* key;
    bool shift;
};
MoveKey move_key(CursorMove move);

}  // namespace web
