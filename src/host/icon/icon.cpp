/*
 * Draws one letter of the first font table as a grid of lit and unlit round dots on a rounded
 * square. Both outputs start from the same Geometry, laid out in a unit square, so the pixels and
 * the SVG agree whatever the size. For pixels, sample points are looked up one by one and
 * averaged; for the SVG, the same numbers are scaled up and written as shapes.
 */
#include "host/icon/icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/font_tables.h"

namespace host::icon {
namespace {

constexpr char kLetter = 'Q';
constexpr int kMarginDots = 1;          // unlit columns and rows around the letter
constexpr double kCornerRadius = 0.14;  // of the icon's side
constexpr double kDotRadius = 0.40;     // of the dot pitch: dots never touch
// 4 per axis makes 16 samples a pixel, so alpha can take 17 levels.
constexpr int kSupersample = 4;         // per axis, for smooth edges

struct Colour {
    std::uint8_t r, g, b;
};
constexpr Colour kHousing = {0x1C, 0x1C, 0x20};
constexpr Colour kLit = {0xFF, 0x4A, 0x2A};
constexpr Colour kUnlit = {0x4A, 0x22, 0x20};

// A grid of dots around the letter's glyph, centred in the unit square.
struct Geometry {
    int columns = 0, rows = 0;
    double pitch = 0, left = 0, top = 0;  // in units of the icon's side; left, top: the first dot
    double dot_radius = 0;
    std::vector<bool> lit;  // row by row

    double x(int column) const { return left + column * pitch; }
    double y(int row) const { return top + row * pitch; }
};

Geometry icon_geometry() {
    const model::FontTable& font = *model::kFontTables[0];
    // An entry begins with the glyph's width, followed by a byte for each column, in which bit n
    // is row n from the top.
    const std::uint8_t* entry =
        &font[static_cast<std::size_t>(kLetter - model::kFirstGlyphCode) * model::kFontEntryBytes];
    const int width = entry[0];
    Geometry g;
    g.columns = width + 2 * kMarginDots;
    g.rows = model::kGlyphRows + 2 * kMarginDots;
    // Dividing by one more than the longer count leaves a full pitch between the outermost dot
    // centres and the icon's edge. With 9 rows and 7 columns the pitch is 0.1: rows run from 0.1
    // to 0.9, and columns, centred, from 0.2 to 0.8.
    g.pitch = 1.0 / (std::max(g.columns, g.rows) + 1);
    g.left = 0.5 - g.pitch * (g.columns - 1) / 2;
    g.top = 0.5 - g.pitch * (g.rows - 1) / 2;
    g.dot_radius = g.pitch * kDotRadius;
    for (int row = 0; row < g.rows; ++row) {
        for (int column = 0; column < g.columns; ++column) {
            const int glyph_column = column - kMarginDots, glyph_row = row - kMarginDots;
            // The range tests must come before the bit test: they leave the margin unlit and keep
            // the column index within the glyph.
            g.lit.push_back(glyph_column >= 0 && glyph_column < width && glyph_row >= 0 &&
                            glyph_row < model::kGlyphRows &&
                            (entry[1 + glyph_column] & (1 << glyph_row)) != 0);
        }
    }
    return g;
}

bool inside_housing(double x, double y) {
    const double r = kCornerRadius;
    // The nearest point of the inner square, which lies r in from each side. Only corners are
    // rounded by this: (0.01, 0.5) is 0.13 from its nearest point and inside, while (0.01, 0.01)
    // is about 0.18 away and outside.
    const double cx = std::clamp(x, r, 1 - r), cy = std::clamp(y, r, 1 - r);
    return x >= 0 && x <= 1 && y >= 0 && y <= 1 && std::hypot(x - cx, y - cy) <= r;
}

// The colour at a point: a dot, the housing, or nothing (transparent). Dots are smaller than
// half the pitch, so only the nearest one can hold the point.
const Colour* colour_at(const Geometry& g, double x, double y) {
    if (!inside_housing(x, y)) return nullptr;
    // Near the icon's edge the nearest grid position can be off the grid, such as column -1, so it
    // is clamped before it indexes `lit`.
    const int column =
        std::clamp(static_cast<int>(std::lround((x - g.left) / g.pitch)), 0, g.columns - 1);
    const int row = std::clamp(static_cast<int>(std::lround((y - g.top) / g.pitch)), 0, g.rows - 1);
    if (std::hypot(x - g.x(column), y - g.y(row)) <= g.dot_radius)
        return g.lit[static_cast<std::size_t>(row) * g.columns + column] ? &kLit : &kUnlit;
    return &kHousing;
}

std::string hex(const Colour& c) {
    // Exactly enough for '#', six digits and the terminating null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

}  // namespace

std::vector<std::uint8_t> draw_rgba(int size) {
    // A size out of range is clamped, not refused, so the result can hold more or fewer pixels
    // than the caller asked for.
    size = std::clamp(size, kMinSize, kMaxSize);
    const Geometry geometry = icon_geometry();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < kSupersample; ++sy) {
                for (int sx = 0; sx < kSupersample; ++sx) {
                    // Samples sit at the centres of the sub-squares: 0.125, 0.375, 0.625 and 0.875
                    // of the way across the pixel.
                    const double px = (x + (sx + 0.5) / kSupersample) / size;
                    const double py = (y + (sy + 0.5) / kSupersample) / size;
                    if (const Colour* c = colour_at(geometry, px, py)) {
                        r += c->r, g += c->g, b += c->b, covered += 1;
                    }
                }
            }
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            // Colour is averaged over the covered samples alone, since alpha carries the coverage:
            // an edge pixel with 4 of 16 samples in the housing keeps the housing's full colour at
            // alpha 64. With none covered the division is skipped and the pixel stays all zero.
            if (covered > 0) {
                out[0] = static_cast<std::uint8_t>(std::lround(r / covered));
                out[1] = static_cast<std::uint8_t>(std::lround(g / covered));
                out[2] = static_cast<std::uint8_t>(std::lround(b / covered));
            }
            out[3] = static_cast<std::uint8_t>(
                std::lround(255 * covered / (kSupersample * kSupersample)));
        }
    }
    return rgba;
}

std::string draw_svg() {
    constexpr int kSide = 256;
    const Geometry g = icon_geometry();
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 256 256\">\n";
    char line[160];
    std::snprintf(line, sizeof line,
                  "  <rect width=\"%d\" height=\"%d\" rx=\"%.2f\" fill=\"%s\"/>\n", kSide, kSide,
                  kCornerRadius * kSide, hex(kHousing).c_str());
    svg += line;
    // The circles have to follow the rectangle, because SVG paints in document order.
    for (int row = 0; row < g.rows; ++row) {
        for (int column = 0; column < g.columns; ++column) {
            const bool lit = g.lit[static_cast<std::size_t>(row) * g.columns + column];
            std::snprintf(line, sizeof line,
                          "  <circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"%s\"/>\n",
                          g.x(column) * kSide, g.y(row) * kSide, g.dot_radius * kSide,
                          hex(lit ? kLit : kUnlit).c_str());
            svg += line;
        }
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace host::icon
