// PNG files in and out, through libpng: pictures read into RGBA pixels whatever their colour
// type, and pictures of palette indexes written, also as an animated PNG (APNG).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "io/result.h"
#include "message/picture.h"
#include "message/sign_picture.h"

namespace png {

// Whether `bytes` start with the PNG signature.
bool is_png(std::span<const std::uint8_t> bytes);

// Reads a PNG of any colour type and bit depth (palette, grey, with alpha or a transparent
// colour) into RGBA pixels. A picture wider than `max_width` or taller than `max_height` is not
// decoded: it comes back with its size and no pixels. An error says what is wrong with the file.
io::Result<message::RgbaPicture> read_png(std::span<const std::uint8_t> bytes, int max_width,
                                          int max_height);

// Encodes palette indexes (width x height, row by row) with `palette` (at most 256 colours;
// bit depth 4 when 16 do) as an indexed PNG. Empty on failure.
std::vector<std::uint8_t> encode_indexed_png(std::span<const std::uint8_t> indexes, int width,
                                             int height,
                                             std::span<const message::PaletteColour> palette);

// Encodes `frames` (each width x height palette indexes) as an animated PNG that shows each for
// `frame_ms` and starts again after the last. Viewers without animation show the first frame.
// Empty on failure.
std::vector<std::uint8_t> encode_animated_png(const std::vector<std::vector<std::uint8_t>>& frames,
                                              int width, int height,
                                              std::span<const message::PaletteColour> palette,
                                              int frame_ms);

}  // namespace png
