/*
 * Reduces pixels to palette indexes and encodes them as a PNG with the EGA palette; a screenshot
 * is the page on display put through that encoding, then written and committed to its output.
 */
#include "host/recordings/screenshot.h"

#include "png/png_codec.h"

namespace host {

std::vector<std::uint8_t> encode_indexed_png(std::span<const pc::Pixel> pixels, int width,
                                             int height) {
    std::vector<std::uint8_t> indexes(pixels.size());
    // The mask keeps the low four bits, so 0x1F becomes 15 and no index can point past the 16
    // palette entries.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        indexes[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(pixels[i]) & 0x0F);
    std::array<message::PaletteColour, kEgaPalette.size()> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {kEgaPalette[i].r, kEgaPalette[i].g, kEgaPalette[i].b};
    return png::encode_indexed_png(indexes, width, height, palette);
}

bool save_screenshot(const pc::VideoBios& video, io::Output& output, std::string& error) {
    const std::vector<std::uint8_t> png =
        encode_indexed_png(video.page(video.shown_page()), pc::kScreenWidth, pc::kScreenHeight);
    if (png.empty()) {
        error = "cannot encode the screenshot";
        return false;
    }
    // A failed write skips the commit, and `error` then comes from the write.
    return output.write(png, error) && output.commit(error);
}

}  // namespace host
