// PNG pictures made in the tests, in the colour types a user's picture may come in, drawn as
// text art: one string a row, '#' the figure's tone, '.' the other, ' ' transparent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

enum class PngKind {
    kPalette,       // 8-bit palette of two colours (a third, transparent, for ' ')
    kGrey,          // 8-bit grey
    kGreyWithTrns,  // 1-bit grey with a transparent grey level (tRNS), for ' '
    kRgba,          // 8-bit RGBA
    kRgb16,         // 16-bit RGB
};

// The figure ('#') and the other tone ('.') as RGB.
struct PictureTones {
    std::uint32_t figure = 0x000000;
    std::uint32_t ground = 0xFFFFFF;
};

// The PNG file's bytes for `rows` (all of one length).
std::vector<std::uint8_t> make_png(const std::vector<std::string>& rows, PngKind kind,
                                   PictureTones tones = {});

// `width` x `height` art with '#' where `lit(x, y)`, '.' elsewhere.
template <typename Lit>
std::vector<std::string> art(int width, int height, Lit lit) {
    std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(width, '.'));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (lit(x, y)) rows[y][x] = '#';
    return rows;
}

// Writes `bytes` to `path`.
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace testing_support
