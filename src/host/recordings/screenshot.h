// The page on display as a 640x350 PNG with an indexed palette of the 16 EGA colours in order.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/output.h"
#include "pc/video_bios.h"

namespace host {

struct Rgb {
    std::uint8_t r, g, b;
};

// The usual EGA colours: index n is colour n.
inline constexpr std::array<Rgb, 16> kEgaPalette = {{{0x00, 0x00, 0x00},
                                                     {0x00, 0x00, 0xAA},
                                                     {0x00, 0xAA, 0x00},
                                                     {0x00, 0xAA, 0xAA},
                                                     {0xAA, 0x00, 0x00},
                                                     {0xAA, 0x00, 0xAA},
                                                     {0xAA, 0x55, 0x00},
                                                     {0xAA, 0xAA, 0xAA},
                                                     {0x55, 0x55, 0x55},
                                                     {0x55, 0x55, 0xFF},
                                                     {0x55, 0xFF, 0x55},
                                                     {0x55, 0xFF, 0xFF},
                                                     {0xFF, 0x55, 0x55},
                                                     {0xFF, 0x55, 0xFF},
                                                     {0xFF, 0xFF, 0x55},
                                                     {0xFF, 0xFF, 0xFF}}};

// Encodes `pixels` (width x height colour indexes 0-15) as an indexed PNG of bit depth 4.
std::vector<std::uint8_t> encode_indexed_png(std::span<const pc::Pixel> pixels, int width,
                                             int height);
// Writes the page on display to `output` and commits it. On failure returns false with `error`.
bool save_screenshot(const pc::VideoBios& video, io::Output& output, std::string& error);

}  // namespace host
