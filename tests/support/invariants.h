// What must hold between two commands of the editor, checked against the real screen: the cursor
// in range and drawn once, the shadow equal to the buffer, every pixel of the view equal to a
// fresh rendering of CHAR_BUF, and the message field blank or showing one of the six texts.
#pragma once

#include <string>

#include "data_area.h"
#include "pc/pc.h"

namespace testing_support {

// "" when every invariant holds, otherwise what is wrong. Call it while the editor waits for a
// key at the top of its command loop.
std::string check_editor_invariants(const pc::Pc& pc, const DataArea& d);

// The invariants of the data area alone (the cursor in range and drawn once, the shadow equal to
// the buffer, a font table chosen): no pixel is read, so it is cheap enough for every key, and it
// holds also while a prompt or the help page waits.
std::string check_data_area_invariants(const DataArea& d);

// Whether the editor waits in a prompt or on the help page rather than in its command loop.
bool waiting_inside_prompt_or_help(const pc::Pc& pc);

}  // namespace testing_support
