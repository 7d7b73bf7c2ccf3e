// BDF fonts for the message: a font file read, and text drawn in it into one character of the
// message (--insert-text with --font-file; the web page's Open of a BDF font).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "font/bdf_font.h"
#include "io/result.h"
#include "message/message_file.h"

namespace host {

// The BDF font at `path`; a failure names the option, the file and the line that is wrong.
io::Result<font::BdfFont> read_font_file(const std::string& option, const std::string& path);

// Text drawn in a font as the columns of one character, and what the user should know of it:
// the characters the font lacks (drawn as boxes) and those cut to the sign's rows.
struct DrawnText {
    std::vector<std::uint8_t> columns;
    std::vector<std::string> warnings;
};

// `text` drawn in `font` (named `font_name` in messages). `rows`: --font-rows FIRST-LAST, if
// given. A failure says what is wrong: the font's height (starting with `font_name`) or the
// text. Neither failures nor warnings name an option.
io::Result<DrawnText> draw_text(const font::BdfFont& font, const std::string& font_name,
                                const std::string& text, std::optional<std::pair<int, int>> rows);

// A message with text drawn in a font put in at its cursor.
struct InsertedText {
    message::Message message;
    std::vector<std::string> warnings;  // as DrawnText's
};

// `start` (blank when nullopt) with `text` drawn in the BDF font at `font_path` put in at its
// cursor as one character (--insert-text with --font-file). A failure says what is wrong: the
// font file, the text, or how many columns are free.
io::Result<InsertedText> insert_text_file(const std::string& font_path, const std::string& text,
                                          std::optional<std::pair<int, int>> rows,
                                          const std::optional<message::Message>& start);

}  // namespace host
