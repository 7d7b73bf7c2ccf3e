// Reading a message's dots back as characters of the six fonts, for a message received without
// its character markers. A character is a glyph followed by its unlit spacing column (which may
// fall off the end of the message), and a typed space is its own glyph. Of all readings the one
// that explains the most columns as characters wins, then the one that changes font least;
// unlit columns that no character explains are blank columns, and lit ones are no glyph ('?').
// Lit columns no glyph reads, close together over more columns than any glyph is wide, are a
// picture character (a picture, or text drawn in a font of the user's): "[picture, 23 columns]".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "message/message_file.h"

namespace message {

// Text read back in one font.
struct TextRun {
    int font = kFirstFont;
    std::string text;

    bool operator==(const TextRun&) const = default;
};

struct GlyphReading {
    // The columns with their markers recovered, the font most characters use, and the cursor
    // after the last character.
    Message message;
    // The characters in order, '?' for a lit column that is no glyph, "[picture, N columns]"
    // for a picture.
    std::string text;
    // The same text split where the font changes.
    std::vector<TextRun> runs;
};

// Reads `dots` (bits 0-6 of each column, lit from the top down). Columns where `readable` is
// false were not received: they are left blank and read as nothing.
GlyphReading read_glyphs(const std::array<std::uint8_t, kColumns>& dots,
                         const std::array<bool, kColumns>& readable);

}  // namespace message
