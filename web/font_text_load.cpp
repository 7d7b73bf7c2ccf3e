/*
 * Copies a font, its name and a text out of the first entry of the page's loading list, then takes
 * them through a size check, the BDF reader, the drawing and load_picture. The first step to fail
 * ends the load. Each way out calls js_font_text_done exactly once, and a new one must do the
 * same.
 */
#include "font_text_load.h"

#include <emscripten/emscripten.h>

#include <string>
#include <variant>

#include "data_area.h"
#include "font/bdf_font.h"
#include "host/fonts/font_files.h"
#include "host/message/editor_message.h"

// clang-format off
// The size in bytes (UTF-8) of the font's text (`which` 0) or the text to draw (1).
EM_JS(int, js_font_text_size, (int which), {
    const load = Module.quelmPage.loading[0];
    return lengthBytesUTF8(which ? load.text : load.font);
});
// stringToUTF8 counts the NUL in its limit, so size + 1 lets all `size` bytes through; the buffer
// must have room for that extra byte.
EM_JS(void, js_copy_font_text, (int which, char* text, int size), {
    const load = Module.quelmPage.loading[0];
    stringToUTF8(which ? load.text : load.font, text, size + 1);
});
// Here `size` is the whole buffer with its NUL, so a name over 255 bytes is cut short.
EM_JS(void, js_copy_font_name, (char* name, int size), {
    stringToUTF8(Module.quelmPage.loading[0].name, name, size);
});
// A null `error` means success; `warnings` is passed either way, empty when there are none. Both
// are copied into JavaScript strings before the call returns, so temporaries may be passed.
EM_JS(void, js_font_text_done, (const char* error, const char* warnings), {
    Module.quelmPage.loadDone(error ? UTF8ToString(error) : null, UTF8ToString(warnings));
});
// clang-format on

namespace web {

namespace {

std::string page_string(int which) {
    const int size = js_font_text_size(which);
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    js_copy_font_text(which, text.data(), size);
    // Drops the NUL, leaving size() as the text's own byte count.
    text.resize(static_cast<std::size_t>(size));
    return text;
}

}  // namespace

void load_page_font_text(pc::Pc& pc) {
    char name[256] = {};
    js_copy_font_name(name, sizeof name);
    const std::string font_name = std::string("'") + name + "'";
    const std::string font_text = page_string(0);
    // The message spells the limit out, so it has to change along with kMaxBdfBytes.
    if (font_text.size() > font::kMaxBdfBytes) {
        js_font_text_done((font_name + " is over 16 MiB, too long for a BDF font").c_str(), "");
        return;
    }
    auto read = font::read_bdf(font_text);
    if (const std::string* bad = std::get_if<std::string>(&read)) {
        js_font_text_done((font_name + ": " + *bad).c_str(), "");
        return;
    }
    const io::Result<host::DrawnText> drawn =
        host::draw_text(std::get<font::BdfFont>(read), font_name, page_string(1), std::nullopt);
    if (!drawn) {
        js_font_text_done(drawn.error().c_str(), "");
        return;
    }
    // A refusal is worded to finish the sentence begun here with the column count.
    if (const std::optional<std::string> refused =
            host::load_picture(pc, kDefaultDataSegment, drawn->columns, true)) {
        js_font_text_done(
            ("the text, " + std::to_string(drawn->columns.size()) + " columns, " + *refused)
                .c_str(),
            "");
        return;
    }
    std::string warnings;
    for (const std::string& warning : drawn->warnings)
        warnings += (warnings.empty() ? "" : "; ") + warning;
    js_font_text_done(nullptr, warnings.c_str());
}

}  // namespace web
