// Deletion and insertion: Delete and Backspace remove a character, Ctrl-Backspace one column,
// Insert opens one blank column at the cursor.
#pragma once

#include "editor.h"

Outcome DELETE_KEY(Editor& e);
Outcome BACKSPACE(Editor& e);
Outcome CTRL_BACKSPACE_CHECK(Editor& e);
Outcome INSERT_CHECK(Editor& e);
// Removes the character that begins at NEW_CURSOR (0 to 286), then SHOW_DELETE.
Outcome PROCEED_2DELETE(Editor& e);
// The refresh tail of the deletions: redraw from TEMP_CURSOR, move the cursor.
Outcome SHOW_DELETE(Editor& e);
