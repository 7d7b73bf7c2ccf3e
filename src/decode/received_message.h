// The message a recording carries, as a message file would hold it: the dots of every good
// block, with the character markers recovered by reading the columns back as glyphs.
#pragma once

#include <string>

#include "decode/recording.h"
#include "message/glyph_reader.h"

namespace decode {

// Screens without a good block are left unlit and read as nothing.
message::GlyphReading received_message(const Recording& recording);

// The text read back with the font of each run: "HELLO" (font 1), or
// "Big news" (font 3 "Big ", font 1 "news").
std::string text_with_fonts(const message::GlyphReading& reading);

}  // namespace decode
