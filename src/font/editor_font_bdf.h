// The editor's six fonts as BDF 2.1 fonts: every glyph's columns and its spacing column exactly as
// the editor types them, on seven rows, encoded by Unicode code point (printable ASCII).
#pragma once

#include <cstdint>
#include <string>

namespace font {

// The 8-byte font entry of character `code` (0x20 to 0x7E) in editor font `font` (1 to 6): its
// width, then its columns.
const std::uint8_t* editor_glyph(int font, int code);

// The family name of editor font `font` (1 to 6): "QUELM BOLDO", as the help page names it.
std::string editor_font_name(int font);

// Editor font `font` (1 to 6) as a BDF file's text. Each glyph's BBX is its width by the seven
// rows, and its DWIDTH one more, the editor's spacing column; the baseline lies under the bottom
// of the font's capital A.
std::string editor_font_bdf(int font);

}  // namespace font
