// The virtual PC's ROM character set: 8x14 glyphs of code page 437, as the video BIOS loads them
// for graphics text (INT 10h function 11h, subfunction 22h).
#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int kRomFontWidth = 8;
inline constexpr int kRomFontHeight = 14;

using RomGlyph = std::array<std::uint8_t, kRomFontHeight>;

// The 8x14 glyph of character `code` (code page 437): one byte per pixel row from the top,
// bit 7 the leftmost pixel. Codes that are not drawn are blank.
const RomGlyph& rom_font_glyph(std::uint8_t code);

}  // namespace pc
