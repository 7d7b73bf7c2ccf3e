/*
 * Draws the glyph tables of all the fonts into one image of palette indexes, two panels across.
 * The layout is worked out at compile time from the constants below, and font_sheet sizes the
 * image from the same constants before anything is drawn. Canvas writes straight into that image
 * without clipping, so a change to a cell, label or margin must keep everything inside the panel.
 * Later fills cover earlier ones, and the drawing order relies on that.
 */
#include "font/font_sheet.h"

#include <string>

#include "font/editor_font_bdf.h"
#include "model/font_tables.h"

namespace font {

namespace {

constexpr int kDot = 4;           // a glyph's dot, in pixels (with a pixel of gap)
constexpr int kLabelDot = 2;      // a dot of the titles and codes
constexpr int kCellColumns = 8;   // room for the widest glyph and its spacing column
constexpr int kGridColumns = 16;  // glyphs a row, by the code's low hex digit
// Rounded up, so a last row that is only partly filled still counts: 95 glyphs need 6 rows of 16.
constexpr int kGridRows = (model::kGlyphCount + kGridColumns - 1) / kGridColumns;
// Six spare pixels, three of them left of the glyph, so neighbouring cells never touch even at the
// full eight columns.
constexpr int kCellWidth = kCellColumns * kDot + 6;
constexpr int kCellHeight = model::kGlyphRows * kDot + 8;
constexpr int kLabelHeight = model::kGlyphRows * kLabelDot;
constexpr int kMargin = 12;
constexpr int kRowLabelWidth = 4 * 6 * kLabelDot + 8;  // "0x20"
constexpr int kTitleHeight = kLabelHeight + 10;
constexpr int kHeaderHeight = kLabelHeight + 6;
constexpr int kPanelWidth = kRowLabelWidth + kGridColumns * kCellWidth;
constexpr int kPanelHeight = kTitleHeight + kHeaderHeight + kGridRows * kCellHeight;
constexpr int kPanelsAcross = 2;
constexpr int kPanelsDown = (model::kFontCount + kPanelsAcross - 1) / kPanelsAcross;

class Canvas {
  public:
    explicit Canvas(FontSheet& sheet) : sheet_(sheet) {}

    // Nothing is clipped: the rectangle must lie inside the sheet. A width or height of 0 draws
    // nothing.
    void fill(int x, int y, int w, int h, std::uint8_t colour) {
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col)
                sheet_.pixels[static_cast<std::size_t>(row * sheet_.width + col)] = colour;
    }

    // `text` (printable ASCII) in font 1 with dots of `dot` pixels, its top left at x, y.
    void label(const std::string& text, int x, int y, int dot) {
        for (char c : text) {
            const std::uint8_t* entry = editor_glyph(1, static_cast<unsigned char>(c));
            for (int col = 0; col < entry[0]; ++col)
                for (int row = 0; row < model::kGlyphRows; ++row)
                    if (entry[1 + col] & (1u << row))
                        fill(x + col * dot, y + row * dot, dot, dot, kSheetInk);
            // Steps over the glyph and one blank column. Only lit dots are painted, so the
            // background shows through the rest.
            x += (entry[0] + 1) * dot;
        }
    }

  private:
    FontSheet& sheet_;
};

std::string hex_label(int value) {
    return std::string(1, "0123456789ABCDEF"[value & 15]);
}

void draw_panel(Canvas& canvas, int font, int left, int top) {
    canvas.label("F" + std::to_string(font) + "  " + editor_font_name(font), left, top, kLabelDot);
    const int grid_top = top + kTitleHeight + kHeaderHeight;
    const int grid_left = left + kRowLabelWidth;
    for (int col = 0; col < kGridColumns; ++col)
        canvas.label(hex_label(col), grid_left + col * kCellWidth + kCellWidth / 2 - 4,
                     top + kTitleHeight, kLabelDot);
    // Rows start at digit 2 because the first code is 0x20. The label sits two pixels above the
    // middle of the cell, as the glyph itself lies nearer the top.
    for (int row = 0; row < kGridRows; ++row)
        canvas.label("0x" + hex_label(2 + row) + "0", left,
                     grid_top + row * kCellHeight + (kCellHeight - kLabelHeight) / 2 - 2,
                     kLabelDot);
    for (int code = model::kFirstGlyphCode; code <= model::kLastGlyphCode; ++code) {
        // 'A' (0x41) has index 33, so it lands in row 2, column 1, under the labels 0x40 and 1.
        // The labels hold only while the first code is a multiple of 16.
        const int index = code - model::kFirstGlyphCode;
        const int x = grid_left + (index % kGridColumns) * kCellWidth + 3;
        const int y = grid_top + (index / kGridColumns) * kCellHeight + 3;
        const std::uint8_t* entry = editor_glyph(font, code);
        const int width = entry[0];
        // The glyph's area and its spacing column go down first; the dots are then painted over
        // them.
        canvas.fill(x, y, width * kDot, model::kGlyphRows * kDot, kSheetCell);
        canvas.fill(x + width * kDot, y, kDot, model::kGlyphRows * kDot, kSheetSpacing);
        // Each dot is a pixel smaller than its pitch, which leaves the cell colour showing as a
        // grid between dots.
        for (int col = 0; col < width; ++col)
            for (int row = 0; row < model::kGlyphRows; ++row)
                if (entry[1 + col] & (1u << row))
                    canvas.fill(x + col * kDot, y + row * kDot, kDot - 1, kDot - 1, kSheetDot);
    }
}

}  // namespace

FontSheet font_sheet() {
    FontSheet sheet;
    // Margins surround the sheet and a double margin separates the panels; draw_panel's positions
    // below use the same steps.
    sheet.width = 2 * kMargin + kPanelsAcross * kPanelWidth + (kPanelsAcross - 1) * kMargin * 2;
    sheet.height = 2 * kMargin + kPanelsDown * kPanelHeight + (kPanelsDown - 1) * kMargin * 2;
    // The paper colour fills the whole image here, before drawing, because the panels leave their
    // gaps untouched.
    sheet.pixels.assign(static_cast<std::size_t>(sheet.width * sheet.height), kSheetPaper);
    Canvas canvas(sheet);
    for (int font = 1; font <= model::kFontCount; ++font) {
        // Panels fill left to right, then down: font 4 gives across 1 and down 1.
        const int across = (font - 1) % kPanelsAcross, down = (font - 1) / kPanelsAcross;
        draw_panel(canvas, font, kMargin + across * (kPanelWidth + 2 * kMargin),
                   kMargin + down * (kPanelHeight + 2 * kMargin));
    }
    return sheet;
}

}  // namespace font
