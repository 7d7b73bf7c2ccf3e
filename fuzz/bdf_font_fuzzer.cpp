// Feeds arbitrary bytes to the BDF reader, as --font-file does, and draws text in what it
// accepts. A font comes back within the reader's limits or is refused with its line; text drawn
// in it is one character within the message that lights no dot below the rows it was given.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "font/bdf_font.h"
#include "font/text_columns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = font::read_bdf(text);
    if (const auto* refused = std::get_if<std::string>(&read)) {
        if (!refused->starts_with("line ")) std::abort();
        return 0;
    }
    const font::BdfFont& font = std::get<font::BdfFont>(read);
    if (font.glyphs.size() > static_cast<std::size_t>(font::kMaxGlyphs) || font.height() < 1)
        std::abort();
    for (const auto& [code, glyph] : font.glyphs)
        if (glyph.width > font::kMaxGlyphSide || glyph.height > font::kMaxGlyphSide ||
            glyph.bitmap.size() != static_cast<std::size_t>(glyph.row_bytes() * glyph.height))
            std::abort();
    // Seven rows from the top (or all of a shorter font), and text of what it has and lacks.
    const font::RowRange rows{0, std::min(font.height(), font::kSignRows)};
    auto drawn = font::text_columns(font, "Sign \xC3\x85\xE2\x82\xAC 42", rows);
    if (const auto* refused = std::get_if<std::string>(&drawn)) {
        if (refused->empty()) std::abort();
        return 0;
    }
    const font::TextColumns& made = std::get<font::TextColumns>(drawn);
    if (made.columns.empty() || made.columns.size() > 288 || (made.columns[0] & 0x80) == 0)
        std::abort();
    for (std::size_t x = 0; x < made.columns.size(); ++x)
        if ((x > 0 && (made.columns[x] & 0x80)) || (made.columns[x] & 0x7F) >> rows.count)
            std::abort();
    return 0;
}
