// Pictures the page decoded (Open, a drop, a paste) or drew (text in a BDF font) put into the
// editor.
#pragma once

#include "pc/pc.h"

namespace web {

// Takes the picture the page holds for its oldest load and puts it into the editor: as the
// whole message, or at the cursor when `at_cursor`. Answers the page with the fault, if any. A
// picture is pixels the browser decoded, or columns the page drew (text in a BDF font).
void load_page_picture(pc::Pc& pc, bool at_cursor);

}  // namespace web
