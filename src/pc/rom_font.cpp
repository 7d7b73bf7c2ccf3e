// The ROM font table, built at compile time from the text art in rom_font_art.inc.
#include "pc/rom_font.h"

#include <cstddef>

namespace pc {
namespace {

inline constexpr int kCodeCount = 256;

// One glyph as drawn: its code and its rows from the top, '#' lit and '.' unlit.
struct GlyphArt {
    int code = -1;
    std::array<const char*, kRomFontHeight> rows{};
};

constexpr GlyphArt kGlyphArt[] = {
#include "pc/rom_font_art.inc"
};

// The code of the first glyph that fails `bad`, or -1 when every glyph passes. The failing code
// shows up (in decimal) in the compiler's note on the static_assert that checks it.
template <typename Bad>
constexpr int first_glyph_that(Bad bad) {
    for (const GlyphArt& art : kGlyphArt) {
        if (bad(art)) return art.code;
    }
    return -1;
}

constexpr int row_length(const char* row) {
    int length = 0;
    while (row[length] != '\0') ++length;
    return length;
}

constexpr bool code_out_of_range(const GlyphArt& art) {
    return art.code < 0 || art.code >= kCodeCount;
}

constexpr bool rows_missing(const GlyphArt& art) {
    for (const char* row : art.rows) {
        if (row == nullptr) return true;
    }
    return false;
}

constexpr bool row_not_8_wide(const GlyphArt& art) {
    for (const char* row : art.rows) {
        if (row != nullptr && row_length(row) != kRomFontWidth) return true;
    }
    return false;
}

constexpr bool stray_character(const GlyphArt& art) {
    for (const char* row : art.rows) {
        for (int x = 0; row != nullptr && row[x] != '\0'; ++x) {
            if (row[x] != '#' && row[x] != '.') return true;
        }
    }
    return false;
}

constexpr bool drawn_twice(const GlyphArt& art) {
    int count = 0;
    for (const GlyphArt& other : kGlyphArt) {
        if (other.code == art.code) ++count;
    }
    return count > 1;
}

static_assert(first_glyph_that(code_out_of_range) == -1, "a glyph code is not 0x00 to 0xFF");
static_assert(first_glyph_that(rows_missing) == -1, "a glyph has fewer than 14 rows");
static_assert(first_glyph_that(row_not_8_wide) == -1, "a glyph row is not exactly 8 characters");
static_assert(first_glyph_that(stray_character) == -1, "a glyph row holds other than '#' and '.'");
static_assert(first_glyph_that(drawn_twice) == -1, "a code is drawn more than once");

constexpr std::array<RomGlyph, kCodeCount> build_font() {
    std::array<RomGlyph, kCodeCount> font{};
    for (const GlyphArt& art : kGlyphArt) {
        RomGlyph& glyph = font[static_cast<std::size_t>(art.code)];
        for (int y = 0; y < kRomFontHeight; ++y) {
            std::uint8_t bits = 0;
            for (int x = 0; x < kRomFontWidth; ++x) {
                if (art.rows[static_cast<std::size_t>(y)][x] == '#') {
                    bits = static_cast<std::uint8_t>(bits | (0x80 >> x));
                }
            }
            glyph[static_cast<std::size_t>(y)] = bits;
        }
    }
    return font;
}

constexpr std::array<RomGlyph, kCodeCount> kRomFont = build_font();

}  // namespace

const RomGlyph& rom_font_glyph(std::uint8_t code) {
    return kRomFont[code];
}

}  // namespace pc
