// Bitmap fonts in BDF 2.1 (Glyph Bitmap Distribution Format): a small bounded reader and the
// font it gives. Pure code: the hosts read the file and hand over its text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace font {

// Limits that keep a hostile file bounded in time and memory: a glyph's bitmap is at most
// kMaxGlyphSide pixels a side, a font has at most kMaxGlyphs glyphs, a line kMaxLineLength
// characters.
inline constexpr int kMaxGlyphSide = 64;
inline constexpr int kMaxGlyphs = 65536;
inline constexpr std::size_t kMaxLineLength = 4096;
inline constexpr std::size_t kMaxBdfBytes = std::size_t{16} << 20;

struct BdfGlyph {
    std::string name;  // STARTCHAR
    int advance = 0;   // DWIDTH: the pen moves this many pixels right
    int width = 0;     // BBX: the bitmap's size and where its lower left corner stands
    int height = 0;    //      from the glyph's origin on the baseline, y upwards
    int x_offset = 0;
    int y_offset = 0;
    // height rows from the top, each (width + 7) / 8 bytes as the file has them, the leftmost
    // pixel in the high bit
    std::vector<std::uint8_t> bitmap;

    int row_bytes() const { return (width + 7) / 8; }
    bool lit(int x, int y) const {
        return (bitmap[static_cast<std::size_t>(y * row_bytes() + x / 8)] & (0x80 >> (x % 8))) != 0;
    }
};

struct BdfFont {
    std::string name;     // FONT
    int ascent = 0;       // FONT_ASCENT (or from FONTBOUNDINGBOX): pixels above the baseline
    int descent = 0;      // FONT_DESCENT: pixels below it
    std::string charset;  // CHARSET_REGISTRY-CHARSET_ENCODING, "" when not given
    // The glyphs by code point; unencoded glyphs (ENCODING -1) are left out.
    std::map<char32_t, BdfGlyph> glyphs;

    int height() const { return ascent + descent; }
};

// Reads a BDF font. A refusal says the line (1-based) and what is wrong there: "line 12: ...".
// Glyph codes are taken as Unicode code points, so a font whose CHARSET_REGISTRY says another
// encoding (not ISO10646 nor ISO8859-1) is refused rather than read with a wrong map.
std::variant<BdfFont, std::string> read_bdf(std::string_view text);

}  // namespace font
