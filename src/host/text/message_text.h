// The message's text as the receiver reads it back from the dots: what Ctrl+C copies, so that a
// message can be copied out as words.
#pragma once

#include <string>

#include "message/message_file.h"

namespace host {

// The characters the glyph reader finds in `message`'s columns, '?' for lit columns that are
// no glyph, without the spaces at the end.
std::string message_text(const message::Message& message);

}  // namespace host
