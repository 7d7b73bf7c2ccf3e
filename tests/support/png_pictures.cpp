/*
 * Turns pictures drawn as rows of text into PNG bytes. make_png translates each character into
 * samples laid out for the chosen kind, and encode passes the lines to libpng with a matching
 * header, palette and transparency. The two must agree: the colour type and depth set in encode
 * decide how many bytes libpng reads from each line. '#' is the figure, ' ' is transparent where
 * the kind allows it, and other characters are ground.
 */
#include "support/png_pictures.h"

#include <png.h>

#include <fstream>
#include <stdexcept>

namespace testing_support {

namespace {

// libpng calls this with each piece of output; the io pointer is the vector that encode gave to
// png_set_write_fn.
void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Must be given though it does nothing: with a null flush function libpng uses its default, which
// takes the io pointer for a FILE.
void no_flush(png_structp) {}

// Colours are 0xRRGGBB: 0x123456 splits into 0x12, 0x34 and 0x56.
std::uint8_t red(std::uint32_t rgb) {
    return static_cast<std::uint8_t>(rgb >> 16);
}
std::uint8_t green(std::uint32_t rgb) {
    return static_cast<std::uint8_t>(rgb >> 8);
}
std::uint8_t blue(std::uint32_t rgb) {
    return static_cast<std::uint8_t>(rgb);
}
std::uint8_t grey(std::uint32_t rgb) {
    // The weights add up to 1000, so white stays 255 and nothing overflows a byte. Pure red gives
    // 299 * 255 / 1000 = 76, rounded down.
    return static_cast<std::uint8_t>((299 * red(rgb) + 587 * green(rgb) + 114 * blue(rgb)) / 1000);
}

}  // namespace

std::vector<std::uint8_t> encode(std::vector<std::vector<std::uint8_t>>& lines, int width,
                                 int height, PngKind kind, PictureTones tones);

std::vector<std::uint8_t> make_png(const std::vector<std::string>& rows, PngKind kind,
                                   PictureTones tones) {
    const int height = static_cast<int>(rows.size());
    // The first row sets the width. Every other row must be at least as long, since it is indexed
    // up to that width; anything beyond is ignored.
    const int width = height ? static_cast<int>(rows[0].size()) : 0;
    std::vector<std::vector<std::uint8_t>> lines;
    for (const std::string& row : rows) {
        std::vector<std::uint8_t> line;
        for (int x = 0; x < width; ++x) {
            const char c = row[static_cast<std::size_t>(x)];
            const std::uint32_t rgb = c == '#' ? tones.figure : tones.ground;
            switch (kind) {
                case PngKind::kPalette:
                    // These are indexes into the palette in encode, whose order of figure, ground
                    // and transparent must stay the same.
                    line.push_back(c == '#' ? 0 : c == '.' ? 1 : 2);
                    break;
                case PngKind::kGrey:
                    line.push_back(grey(rgb));
                    break;
                case PngKind::kGreyWithTrns:
                    // 1 bit a pixel: the figure is 0 (black), the ground 1; ' ' is not possible
                    // beside both, so it takes the ground's level, made transparent.
                    if (x % 8 == 0) line.push_back(0);
                    // The leftmost pixel is the highest bit: "#..#" becomes 0x40 | 0x20 = 0x60. A
                    // ninth pixel starts a second byte.
                    if (c != '#') line.back() |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                    break;
                case PngKind::kRgba:
                    // A transparent pixel keeps the ground's colour and differs only in its alpha
                    // of 0.
                    line.insert(line.end(), {red(rgb), green(rgb), blue(rgb),
                                             static_cast<std::uint8_t>(c == ' ' ? 0 : 0xFF)});
                    break;
                case PngKind::kRgb16:
                    // Writing the byte twice stretches 0 to 255 exactly over 0 to 65535: 0xAB
                    // becomes 0xABAB. With equal halves the byte order cannot matter.
                    for (std::uint8_t v : {red(rgb), green(rgb), blue(rgb)})
                        line.insert(line.end(), {v, v});
                    break;
            }
        }
        lines.push_back(std::move(line));
    }
    return encode(lines, width, height, kind, tones);
}

std::vector<std::uint8_t> encode(std::vector<std::vector<std::uint8_t>>& lines, int width,
                                 int height, PngKind kind, PictureTones tones) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this has to stand before the calls that may
    // fail; the jump is turned into an exception.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("cannot make the test picture");
    png_set_write_fn(png, &out, append, no_flush);
    const int colour_type = kind == PngKind::kPalette ? PNG_COLOR_TYPE_PALETTE
                            : kind == PngKind::kGrey || kind == PngKind::kGreyWithTrns
                                ? PNG_COLOR_TYPE_GRAY
                            : kind == PngKind::kRgba ? PNG_COLOR_TYPE_RGBA
                                                     : PNG_COLOR_TYPE_RGB;
    const int depth = kind == PngKind::kGreyWithTrns ? 1 : kind == PngKind::kRgb16 ? 16 : 8;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[3] = {{red(tones.figure), green(tones.figure), blue(tones.figure)},
                            {red(tones.ground), green(tones.ground), blue(tones.ground)},
                            {0x80, 0x80, 0x80}};
    // One alpha for each palette entry: only the third, used for ' ', is transparent.
    png_byte palette_alpha[3] = {0xFF, 0xFF, 0x00};
    png_color_16 transparent_grey{};
    // Level 1 is every pixel but the figure, so '.' turns transparent along with ' ' in this kind.
    transparent_grey.gray = 1;
    if (kind == PngKind::kPalette) {
        // The palette and transparency have to be set before png_write_info, which writes them
        // ahead of the pixels.
        png_set_PLTE(png, info, palette, 3);
        png_set_tRNS(png, info, palette_alpha, 3, nullptr);
    }
    if (kind == PngKind::kGreyWithTrns) png_set_tRNS(png, info, nullptr, 0, &transparent_grey);
    png_write_info(png, info);
    for (std::vector<std::uint8_t>& line : lines) png_write_row(png, line.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the file can be read as soon as
    // this returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testing_support
