// The program's icon, the sign's dots spelling Q in the editor's first font: drawn as pixels
// for the window and the installed PNGs, and as an SVG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::icon {

constexpr int kMinSize = 16, kMaxSize = 1024;

// size x size pixels, four bytes each (red, green, blue, alpha; alpha not premultiplied), row
// by row from the top; size from kMinSize to kMaxSize.
std::vector<std::uint8_t> draw_rgba(int size);

// The same icon as an SVG document of 256 x 256 units.
std::string draw_svg();

}  // namespace host::icon
