/*
 * Takes a BDF font from file to message: read_font_file() parses it, draw_text() turns text into
 * columns, and insert_text_file() chains both and puts the columns into a message. Each step
 * returns either its value or an error text, and the first error ends the chain. Warnings travel
 * along with a successful result.
 */
#include "host/fonts/font_files.h"

#include "font/text_columns.h"
#include "io/input.h"
#include "message/picture.h"

namespace host {

namespace {

// "Š (U+0160), € (U+20AC)".
std::string list_characters(const std::vector<char32_t>& codes) {
    std::string out;
    for (char32_t code : codes) out += (out.empty() ? "" : ", ") + font::describe_character(code);
    return out;
}

}  // namespace

io::Result<font::BdfFont> read_font_file(const std::string& option, const std::string& path) {
    using Font = io::Result<font::BdfFont>;
    // The read is limited to kMaxBdfBytes, and its error is passed on unchanged, while parser
    // errors get the option and file put in front below.
    const io::Result<std::string> text = io::read_input({option, path}, font::kMaxBdfBytes);
    if (!text) return Font::failure(text.error());
    auto read = font::read_bdf(*text);
    if (const std::string* bad = std::get_if<std::string>(&read))
        return Font::failure(option + ": " + io::file_words({option, path}, false) + ": " + *bad);
    return std::move(std::get<font::BdfFont>(read));
}

io::Result<DrawnText> draw_text(const font::BdfFont& font, const std::string& font_name,
                                const std::string& text, std::optional<std::pair<int, int>> rows) {
    using Drawn = io::Result<DrawnText>;
    std::optional<font::RowRange> asked;
    // RowRange takes a first row and a count, so rows 3 to 18 become {3, 16}.
    if (rows) asked = font::RowRange{rows->first, rows->second - rows->first + 1};
    // Without a request, sign_rows() gets nullopt and settles the range from the font alone.
    auto range = font::sign_rows(font, asked);
    if (const std::string* bad = std::get_if<std::string>(&range))
        return Drawn::failure(font_name + ": " + *bad);
    auto drawn = font::text_columns(font, text, std::get<font::RowRange>(range));
    // Unlike the row error above, this one goes out without the font's name in front;
    // insert_text_file() tells the two apart by that.
    if (const std::string* bad = std::get_if<std::string>(&drawn)) return Drawn::failure(*bad);
    font::TextColumns& columns = std::get<font::TextColumns>(drawn);
    // Only the columns are moved out; the lists of missing and cut characters are still read
    // below.
    DrawnText out{std::move(columns.columns), {}};
    if (!columns.missing.empty())
        out.warnings.push_back(font_name + " has no glyph for " + list_characters(columns.missing) +
                               ": drawn as a box");
    // Cut characters are reported only when no rows were asked for; with an explicit range they
    // pass without a warning.
    if (!columns.cut.empty() && !rows)
        out.warnings.push_back(font_name + " draws " + list_characters(columns.cut) +
                               " beyond its own rows: those dots are left out");
    return out;
}

io::Result<InsertedText> insert_text_file(const std::string& font_path, const std::string& text,
                                          std::optional<std::pair<int, int>> rows,
                                          const std::optional<message::Message>& start) {
    using Inserted = io::Result<InsertedText>;
    const io::Result<font::BdfFont> font = read_font_file("--font-file", font_path);
    if (!font) return Inserted::failure(font.error());
    const std::string font_name = io::file_words({"--font-file", font_path}, false);
    io::Result<DrawnText> drawn = draw_text(*font, font_name, text, rows);
    // An error that starts with the font's name concerns the font and is put under --font-file;
    // others concern the text and go under --insert-text. Changing the wording in draw_text() can
    // therefore change the option named here.
    if (!drawn)
        return Inserted::failure(
            (drawn.error().starts_with(font_name) ? "--font-file: " : "--insert-text: ") +
            drawn.error());
    for (std::string& warning : drawn->warnings) warning = "--insert-text: " + warning;
    // The picture goes into a copy of `start` or into a blank message. A refusal comes back as the
    // end of a sentence, completed below with the column count and the font's name.
    auto inserted =
        message::insert_picture(start ? *start : message::blank_message(), drawn->columns);
    if (const std::string* refused = std::get_if<std::string>(&inserted))
        return Inserted::failure("--insert-text: the text, " +
                                 std::to_string(drawn->columns.size()) + " columns in " +
                                 font_name + ", " + *refused);
    return InsertedText{std::get<message::Message>(inserted), drawn->warnings};
}

}  // namespace host
