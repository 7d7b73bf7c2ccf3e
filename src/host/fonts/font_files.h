// Fonts as files for the message: a BDF font read to draw text into one character of the
// message (--insert-text with --font-file), and the editor's own fonts written out as BDF fonts
// (--export-font) and as a sheet of every glyph (--font-sheet).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "font/bdf_font.h"
#include "io/output.h"
#include "io/result.h"
#include "message/message_file.h"

namespace host {

// The BDF font at `path`; a failure names the option, the file and the line that is wrong.
io::Result<font::BdfFont> read_font_file(const std::string& option, const std::string& path);

// A message with text drawn in a font put in at its cursor.
struct InsertedText {
    message::Message message;
    // What the user should know: the characters the font lacks (drawn as boxes) and those cut
    // to the sign's rows.
    std::vector<std::string> warnings;
};

// `start` (blank when nullopt) with `text` drawn in `font` put in at its cursor as one
// character (--insert-text). `rows`: --font-rows FIRST-LAST, if given. A failure says what is
// wrong: the font's height, the text, or how many columns are free.
io::Result<InsertedText> insert_text(const font::BdfFont& font, const std::string& font_name,
                                     const std::string& text,
                                     std::optional<std::pair<int, int>> rows,
                                     const std::optional<message::Message>& start);

// The same, with the font read from the file at `font_path` (--font-file).
io::Result<InsertedText> insert_text_file(const std::string& font_path, const std::string& text,
                                          std::optional<std::pair<int, int>> rows,
                                          const std::optional<message::Message>& start);

// Writes editor font `font` (1 to 6) as a BDF font to `output` and commits it.
bool save_editor_font(io::Output& output, int font, std::string& error);

// Writes the sheet of every glyph of the six fonts as a PNG to `output` and commits it.
bool save_font_sheet(io::Output& output, std::string& error);

}  // namespace host
