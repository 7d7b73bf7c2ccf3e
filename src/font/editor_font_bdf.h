// The editor's six fonts as BDF 2.1 fonts: every glyph's columns and its spacing column exactly as
// the editor types them, on seven rows, encoded by Unicode code point (printable ASCII).
#pragma once

#include <string>

namespace font {

// The family name of editor font `font` (1 to 6): "QUELM BOLDO", as the help page names it.
std::string editor_font_name(int font);

// Editor font `font` (1 to 6) as a BDF file's text. Each glyph's BBX is its width by the seven
// rows, and its DWIDTH one more, the editor's spacing column; the baseline lies under the bottom
// of the font's capital A.
std::string editor_font_bdf(int font);

}  // namespace font
