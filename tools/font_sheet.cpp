// quelm-font-sheet: renders the six dot-matrix fonts, every glyph labelled with its character,
// into one PNG (docs/fonts.png is made this way).
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/recordings/screenshot.h"
#include "io/output.h"
#include "model/font_tables.h"
#include "pc/rom_font.h"

namespace {

constexpr int kGlyphsPerRow = 16;
// Room for seven columns of dots: they start 2 pixels in, and the seventh ends at 2 + 6 * 5 + 4 =
// 36.
constexpr int kCellWidth = 40;
constexpr int kDot = 4;       // a dot is kDot x kDot pixels
constexpr int kDotPitch = 5;  // with one pixel between dots
constexpr int kLabelHeight = 16;
// 16 for the label, 35 for seven rows of dots and 8 of space: 59 pixels.
constexpr int kGlyphRowHeight = kLabelHeight + 7 * kDotPitch + 8;
constexpr int kTitleHeight = 22;
// Rounded up, so a last row that is partly filled still gets its height: 33 glyphs would take 3
// rows.
constexpr int kGlyphRows = (model::kGlyphCount + kGlyphsPerRow - 1) / kGlyphsPerRow;
constexpr int kFontHeight = kTitleHeight + kGlyphRows * kGlyphRowHeight + 10;
constexpr int kWidth = kGlyphsPerRow * kCellWidth;
constexpr int kHeight = model::kFontCount * kFontHeight;
constexpr std::uint8_t kTextColour = 15, kTitleColour = 14, kLitColour = 12, kUnlitColour = 8;

constexpr std::string_view kTitles[model::kFontCount] = {"F1  QUELM CHIC",  "F2  QUELM FONT",
                                                         "F3  QUELM BOLDO", "F4  QUELM DATA",
                                                         "F5  MINI-7 FONT", "F6  MONO ZARN"};

// The canvas, one colour index per pixel, stored row by row from the top. It has the full six-font
// size even when one font is drawn; main then encodes just the rows it needs. text and dot both
// draw through put.
class Sheet {
  public:
    Sheet() : pixels_(static_cast<std::size_t>(kWidth) * kHeight, pc::Pixel{0}) {}
    void put(int x, int y, std::uint8_t colour) {
        // Pixels outside the sheet are dropped, so callers may draw past an edge without a check
        // of their own.
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
            pixels_[static_cast<std::size_t>(y) * kWidth + x] =
                pc::Pixel{static_cast<std::uint8_t>(colour)};
    }
    void text(int x, int y, std::string_view s, std::uint8_t colour) {
        for (char c : s) {
            // Made unsigned first, so that a character above 0x7F does not become a negative
            // index.
            const pc::RomGlyph& glyph = pc::rom_font_glyph(static_cast<std::uint8_t>(c));
            // The top bit of each glyph byte is its leftmost pixel. Clear bits draw nothing and
            // leave the background as it was.
            for (int gy = 0; gy < pc::kRomFontHeight; ++gy)
                for (int gx = 0; gx < pc::kRomFontWidth; ++gx)
                    if (glyph[gy] & (0x80 >> gx)) put(x + gx, y + gy, colour);
            x += pc::kRomFontWidth;
        }
    }
    // A lit dot is a filled square, an unlit one a faint point, as on the sign.
    void dot(int x, int y, bool lit) {
        if (!lit) {
            put(x + kDot / 2, y + kDot / 2, kUnlitColour);
            return;
        }
        for (int dy = 0; dy < kDot; ++dy)
            for (int dx = 0; dx < kDot; ++dx) put(x + dx, y + dy, kLitColour);
    }
    const std::vector<pc::Pixel>& pixels() const { return pixels_; }

  private:
    std::vector<pc::Pixel> pixels_;
};

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: quelm-font-sheet OUTPUT.png [FONT]\n"
        "\n"
        "Draws every glyph of the six fonts (or of FONT alone, 1 to 6), each labelled with its\n"
        "character, into one indexed PNG. Exit status 0 when written, 2 otherwise.\n";
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    int only_font = 0;  // 0: all six
    // atoi gives 0 for text that is no number, and the range check below refuses that when FONT
    // was given.
    if (argc == 3) only_font = std::atoi(argv[2]);
    if (argc < 2 || argc > 3 || std::string_view(argv[1]).starts_with("-") ||
        (argc == 3 && (only_font < 1 || only_font > model::kFontCount))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Sheet sheet;
    for (int font = 0; font < model::kFontCount; ++font) {
        if (only_font && font != only_font - 1) continue;
        const model::FontTable& table = *model::kFontTables[font];
        // A font drawn alone moves to the top of the sheet, where the encoding below expects it.
        const int top = only_font ? 0 : font * kFontHeight;
        sheet.text(4, top + 4, kTitles[font], kTitleColour);
        for (int i = 0; i < model::kGlyphCount; ++i) {
            // Glyph 17, for example, is in column 1 of row 1: x0 is 40 and y0 is top + 22 + 59.
            const int x0 = (i % kGlyphsPerRow) * kCellWidth;
            const int y0 = top + kTitleHeight + (i / kGlyphsPerRow) * kGlyphRowHeight;
            const char label[2] = {static_cast<char>(model::kFirstGlyphCode + i), 0};
            // The first glyph gets a name in place of its character. The others use the terminated
            // two-character array.
            sheet.text(x0 + 2, y0, i == 0 ? "sp" : label, kTextColour);
            // An entry starts with the glyph's width in columns, then has one byte per column with
            // the top dot in bit 0: a column byte of 0x05 lights rows 0 and 2.
            const std::uint8_t* entry =
                &table[static_cast<std::size_t>(i) * model::kFontEntryBytes];
            for (int col = 0; col < entry[0]; ++col)
                for (int row = 0; row < model::kGlyphRows; ++row)
                    sheet.dot(x0 + 2 + col * kDotPitch, y0 + kLabelHeight + row * kDotPitch,
                              (entry[1 + col] & (1 << row)) != 0);
        }
    }
    std::string error;
    const int height = only_font ? kFontHeight : kHeight;
    // Rows are stored one after another, so the first kWidth * height pixels are exactly the top
    // `height` rows.
    const std::vector<std::uint8_t> png = host::encode_indexed_png(
        std::span<const pc::Pixel>(sheet.pixels()).first(static_cast<std::size_t>(kWidth) * height),
        kWidth, height);
    if (!io::write_file({"quelm-font-sheet", argv[1]}, png, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return 0;
}
