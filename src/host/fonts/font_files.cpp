#include "host/fonts/font_files.h"

#include "font/editor_font_bdf.h"
#include "font/font_sheet.h"
#include "font/text_columns.h"
#include "io/input.h"
#include "message/picture.h"
#include "png/png_codec.h"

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
    const io::Result<std::string> text = io::read_input({option, path}, font::kMaxBdfBytes);
    if (!text) return Font::failure(text.error());
    auto read = font::read_bdf(*text);
    if (const std::string* bad = std::get_if<std::string>(&read))
        return Font::failure(option + ": " + io::file_words({option, path}, false) + ": " + *bad);
    return std::move(std::get<font::BdfFont>(read));
}

io::Result<InsertedText> insert_text(const font::BdfFont& font, const std::string& font_name,
                                     const std::string& text,
                                     std::optional<std::pair<int, int>> rows,
                                     const std::optional<message::Message>& start) {
    using Inserted = io::Result<InsertedText>;
    std::optional<font::RowRange> asked;
    if (rows) asked = font::RowRange{rows->first, rows->second - rows->first + 1};
    auto range = font::sign_rows(font, asked);
    if (const std::string* bad = std::get_if<std::string>(&range))
        return Inserted::failure("--font-file: " + font_name + ": " + *bad);
    auto drawn = font::text_columns(font, text, std::get<font::RowRange>(range));
    if (const std::string* bad = std::get_if<std::string>(&drawn))
        return Inserted::failure("--insert-text: " + *bad);
    const font::TextColumns& columns = std::get<font::TextColumns>(drawn);
    auto inserted =
        message::insert_picture(start ? *start : message::blank_message(), columns.columns);
    if (const std::string* refused = std::get_if<std::string>(&inserted))
        return Inserted::failure("--insert-text: the text, " +
                                 std::to_string(columns.columns.size()) + " columns in " +
                                 font_name + ", " + *refused);
    InsertedText out{std::get<message::Message>(inserted), {}};
    if (!columns.missing.empty())
        out.warnings.push_back("--insert-text: " + font_name + " has no glyph for " +
                               list_characters(columns.missing) + ": drawn as a box");
    if (!columns.cut.empty() && !rows)
        out.warnings.push_back("--insert-text: " + font_name + " draws " +
                               list_characters(columns.cut) +
                               " beyond its own rows: those dots are left out");
    return out;
}

io::Result<InsertedText> insert_text_file(const std::string& font_path, const std::string& text,
                                          std::optional<std::pair<int, int>> rows,
                                          const std::optional<message::Message>& start) {
    const io::Result<font::BdfFont> font = read_font_file("--font-file", font_path);
    if (!font) return io::Result<InsertedText>::failure(font.error());
    return insert_text(*font, io::file_words({"--font-file", font_path}, false), text, rows, start);
}

bool save_editor_font(io::Output& output, int font, std::string& error) {
    return output.write(font::editor_font_bdf(font), error) && output.commit(error);
}

bool save_font_sheet(io::Output& output, std::string& error) {
    const font::FontSheet sheet = font::font_sheet();
    const std::vector<std::uint8_t> png =
        png::encode_indexed_png(sheet.pixels, sheet.width, sheet.height, font::kSheetPalette);
    if (png.empty()) {
        error = "cannot encode the font sheet";
        return false;
    }
    return output.write(png, error) && output.commit(error);
}

}  // namespace host
