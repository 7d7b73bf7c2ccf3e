/*
 * Rebuilds a message's text by running the glyph reader over its dot columns, all of them marked
 * readable.
 */
#include "host/text/message_text.h"

#include "message/glyph_reader.h"

namespace host {

std::string message_text(const message::Message& message) {
    std::array<std::uint8_t, kColumns> dots{};
    std::array<bool, kColumns> readable{};
    for (std::size_t i = 0; i < kColumns; ++i) {
        dots[i] = message.columns[i] & kDotBits;
        readable[i] = true;
    }
    std::string text = message::read_glyphs(dots, readable).text;
    // For a blank message find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace host
