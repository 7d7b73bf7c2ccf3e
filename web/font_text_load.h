// Text drawn in a BDF font the page opened, put into the editor at the cursor.
#pragma once

#include "pc/pc.h"

namespace web {

// Takes the font and the text the page holds for its oldest load, draws the text in the font
// and puts it in at the cursor as one character, as a picture goes in. Answers the page with
// the fault, or with what the user should know (the characters the font lacks).
void load_page_font_text(pc::Pc& pc);

}  // namespace web
