// The page's BDF fonts: text drawn in a font the page opened, by the same reader and drawing as
// --insert-text with --font-file. A module of its own (quelm-font.js), loaded only when a font
// is first opened; the columns it draws go into the editor as a picture's do.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "font/bdf_font.h"
#include "host/fonts/font_files.h"

namespace {

// Where the page writes the font file's text, the text, and the font's name.
std::string font_text, text, name;
std::vector<std::uint8_t> columns;
std::string fault, warnings;

}  // namespace

extern "C" {

// Where the page writes `size` bytes of UTF-8 (and a NUL): the font file's text (`which` 0),
// the text to draw (1) or the font's name as the user named its file (2).
EMSCRIPTEN_KEEPALIVE char* quelm_font_input(int which, int size) {
    std::string& input = which == 0 ? font_text : which == 1 ? text : name;
    input.assign(static_cast<std::size_t>(size) + 1, '\0');
    return input.data();
}

// Draws the text in the font. Returns the number of columns drawn, 0 when refused
// (quelm_font_fault says why).
EMSCRIPTEN_KEEPALIVE int quelm_font_draw() {
    for (std::string* input : {&font_text, &text, &name})
        if (!input->empty()) input->pop_back();  // the NUL the page wrote
    const std::string font_name = "'" + name + "'";
    columns.clear();
    warnings.clear();
    fault.clear();
    auto read = font::read_bdf(font_text);
    if (const std::string* bad = std::get_if<std::string>(&read)) {
        fault = font_name + ": " + *bad;
        return 0;
    }
    io::Result<host::DrawnText> drawn =
        host::draw_text(std::get<font::BdfFont>(read), font_name, text, std::nullopt);
    if (!drawn) {
        fault = drawn.error();
        // The page has no --font-rows: say what does choose the rows of a taller font.
        if (const std::size_t choose = fault.find(": choose seven"); choose != std::string::npos)
            fault = fault.substr(0, choose) +
                    "; the page draws fonts of at most seven rows (quelm --insert-text with "
                    "--font-rows chooses seven of a taller one)";
        return 0;
    }
    columns = std::move(drawn->columns);
    for (const std::string& warning : drawn->warnings)
        warnings += (warnings.empty() ? "" : "; ") + warning;
    return static_cast<int>(columns.size());
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* quelm_font_columns() {
    return columns.data();
}
EMSCRIPTEN_KEEPALIVE const char* quelm_font_fault() {
    return fault.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* quelm_font_warnings() {
    return warnings.c_str();
}

}  // extern "C"
