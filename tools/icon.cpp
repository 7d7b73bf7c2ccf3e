// quelm-icon: draws the program's icon, the sign's dots spelling Q in the editor's first font,
// as a PNG of a given size or as an SVG.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/output.h"
#include "model/font_tables.h"

namespace {

// Draws one glyph as a panel of round dots on a rounded square, in coordinates where the icon's
// side is 1. icon_geometry turns the font entry into dot centres and a radius, and both output
// paths start from it, so they show the same picture. draw_png samples colour_at at several points
// per pixel and averages them, while draw_svg writes each dot as a circle. Both return the file's
// bytes, and main writes them out; an empty result stands for a failed encoding.
constexpr char kLetter = 'Q';
constexpr int kMarginDots = 1;          // unlit columns and rows around the letter
constexpr double kCornerRadius = 0.14;  // of the icon's side
constexpr double kDotRadius = 0.40;     // of the dot pitch
// Gives 4 * 4 = 16 samples a pixel, so the time to draw grows with the square of this value.
constexpr int kSupersample = 4;         // per axis, for smooth edges in the PNG
constexpr int kMinSize = 16, kMaxSize = 1024;

struct Colour {
    std::uint8_t r, g, b;
};
constexpr Colour kHousing = {0x1C, 0x1C, 0x20};
constexpr Colour kLit = {0xFF, 0x4A, 0x2A};
constexpr Colour kUnlit = {0x4A, 0x22, 0x20};

struct Dot {
    double x, y;  // centre, in units of the icon's side
    bool lit;
};

// The dots of the sign around the letter's glyph, centred in the unit square.
struct Geometry {
    std::vector<Dot> dots;
    double dot_radius;
};

Geometry icon_geometry() {
    const model::FontTable& font = *model::kFontTables[0];
    const std::uint8_t* entry =
        &font[static_cast<std::size_t>(kLetter - model::kFirstGlyphCode) * model::kFontEntryBytes];
    const int width = entry[0];
    const int columns = width + 2 * kMarginDots;
    const int rows = model::kGlyphRows + 2 * kMarginDots;
    // The larger count sets the pitch, so the dots stay evenly spaced both ways. The + 1 puts the
    // outermost centres one pitch from the edge: with 9 as the larger count the pitch is 0.1 and
    // the centres run from 0.1 to 0.9.
    const double pitch = 1.0 / (std::max(columns, rows) + 1);
    const double left = 0.5 - pitch * (columns - 1) / 2;
    const double top = 0.5 - pitch * (rows - 1) / 2;
    Geometry geometry{{}, pitch * kDotRadius};
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Negative or past the glyph in the margin. The range tests below must come before the
            // entry is read and the bit shifted, as they keep both in bounds.
            const int glyph_column = column - kMarginDots, glyph_row = row - kMarginDots;
            const bool lit = glyph_column >= 0 && glyph_column < width && glyph_row >= 0 &&
                             glyph_row < model::kGlyphRows &&
                             (entry[1 + glyph_column] & (1 << glyph_row)) != 0;
            geometry.dots.push_back({left + column * pitch, top + row * pitch, lit});
        }
    }
    return geometry;
}

bool inside_housing(double x, double y) {
    const double r = kCornerRadius;
    const double cx = std::clamp(x, r, 1 - r), cy = std::clamp(y, r, 1 - r);
    return x >= 0 && x <= 1 && y >= 0 && y <= 1 && std::hypot(x - cx, y - cy) <= r;
}

// The colour at a point: a dot, the housing, or nothing (transparent).
const Colour* colour_at(const Geometry& geometry, double x, double y) {
    if (!inside_housing(x, y)) return nullptr;
    // The first hit decides. Dots cannot overlap, as two radii make 0.8 of the pitch.
    for (const Dot& dot : geometry.dots)
        if (std::hypot(x - dot.x, y - dot.y) <= geometry.dot_radius)
            return dot.lit ? &kLit : &kUnlit;
    return &kHousing;
}

std::vector<std::uint8_t> draw_png(int size) {
    const Geometry geometry = icon_geometry();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < kSupersample; ++sy) {
                for (int sx = 0; sx < kSupersample; ++sx) {
                    // The half step puts samples at the centres of their sub-squares: in a
                    // 16-pixel icon the first lies at 0.125 / 16 of the side.
                    const double px = (x + (sx + 0.5) / kSupersample) / size;
                    const double py = (y + (sy + 0.5) / kSupersample) / size;
                    if (const Colour* c = colour_at(geometry, px, py)) {
                        r += c->r, g += c->g, b += c->b, covered += 1;
                    }
                }
            }
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            // The mean is taken over the covered samples only, because PNG colour is not
            // multiplied by alpha; dividing by all 16 would darken the rounded corners. With
            // nothing covered the pixel keeps its zeros, and the division by zero is avoided.
            if (covered > 0) {
                out[0] = static_cast<std::uint8_t>(std::lround(r / covered));
                out[1] = static_cast<std::uint8_t>(std::lround(g / covered));
                out[2] = static_cast<std::uint8_t>(std::lround(b / covered));
            }
            // Alpha is the covered share: 4 samples of 16 give 63.75, rounded to 64.
            out[3] = static_cast<std::uint8_t>(
                std::lround(255 * covered / (kSupersample * kSupersample)));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t bytes = 0;
    // With no buffer the call only reports the size needed; the second call then writes into a
    // buffer of that size and sets bytes to the count written.
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr)) return {};
    std::vector<std::uint8_t> png(bytes);
    if (!png_image_write_to_memory(&image, png.data(), &bytes, 0, rgba.data(), 0, nullptr))
        return {};
    png.resize(bytes);
    return png;
}

std::string hex(const Colour& c) {
    // Exactly enough for the hash sign, six digits and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

std::vector<std::uint8_t> draw_svg() {
    // The 256 in the header text below is written out, so it has to change together with this.
    constexpr int kSide = 256;
    const Geometry geometry = icon_geometry();
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 256 256\">\n";
    char line[160];
    std::snprintf(line, sizeof line,
                  "  <rect width=\"%d\" height=\"%d\" rx=\"%.2f\" fill=\"%s\"/>\n", kSide, kSide,
                  kCornerRadius * kSide, hex(kHousing).c_str());
    svg += line;
    for (const Dot& dot : geometry.dots) {
        std::snprintf(line, sizeof line,
                      "  <circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"%s\"/>\n", dot.x * kSide,
                      dot.y * kSide, geometry.dot_radius * kSide,
                      hex(dot.lit ? kLit : kUnlit).c_str());
        svg += line;
    }
    svg += "</svg>\n";
    return {svg.begin(), svg.end()};
}

constexpr const char* kUsage =
    "usage: quelm-icon OUTPUT.png SIZE\n"
    "       quelm-icon OUTPUT.svg\n"
    "\n"
    "Draws the QUELM icon, the sign's dots spelling Q, as a SIZE x SIZE PNG (16 to 1024) or as\n"
    "an SVG. Exit status 0 when written, 2 otherwise.\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    if (args.size() == 2 && args[0].ends_with(".png")) {
        const int size = std::atoi(std::string(args[1]).c_str());
        // Comparing the number's text with the argument refuses what atoi lets through, such as
        // 64px, 064 or +64.
        if (size < kMinSize || size > kMaxSize || std::to_string(size) != args[1]) {
            std::fprintf(stderr, "quelm-icon: SIZE is a whole number from %d to %d, not '%s'\n",
                         kMinSize, kMaxSize, std::string(args[1]).c_str());
            return 2;
        }
        bytes = draw_png(size);
    } else if (args.size() == 1 && args[0].ends_with(".svg")) {
        bytes = draw_svg();
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    if (bytes.empty()) error = "quelm-icon: " + std::string(args[0]) + ": cannot encode the PNG";
    // A failed encoding skips the write, so no empty file is left under the output name.
    if (!error.empty() || !io::write_file({"quelm-icon", std::string(args[0])}, bytes, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return 0;
}
