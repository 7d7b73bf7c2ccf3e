#include "host/recordings/screenshot.h"

#include <png.h>

namespace host {

namespace {

void append_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

}  // namespace

std::vector<std::uint8_t> encode_indexed_png(std::span<const pc::Pixel> pixels, int width,
                                             int height) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Rows are packed two pixels a byte, the left one in the high nibble, one row at a time.
    std::vector<std::uint8_t> row(static_cast<std::size_t>((width + 1) / 2));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_to_vector, flush_nothing);
    png_set_IHDR(png, info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = {kEgaPalette[i].r, kEgaPalette[i].g, kEgaPalette[i].b};
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const pc::Pixel* line = &pixels[static_cast<std::size_t>(y) * width];
        const auto index = [&](int x) { return static_cast<std::uint8_t>(line[x]) & 0x0F; };
        for (int x = 0; x + 1 < width; x += 2)
            row[x / 2] = static_cast<std::uint8_t>(index(x) << 4 | index(x + 1));
        if (width % 2 != 0) row[width / 2] = static_cast<std::uint8_t>(index(width - 1) << 4);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool save_screenshot(const pc::VideoBios& video, io::Output& output, std::string& error) {
    const std::vector<std::uint8_t> png =
        encode_indexed_png(video.page(video.shown_page()), pc::kScreenWidth, pc::kScreenHeight);
    if (png.empty()) {
        error = "cannot encode the screenshot";
        return false;
    }
    return output.write(png, error) && output.commit(error);
}

}  // namespace host
