#include "picture_load.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "data_area.h"
#include "host/message/editor_message.h"
#include "message/picture.h"

// clang-format off
EM_JS(int, js_picture_width, (), { return Module.quelmPage.loading[0].width; });
EM_JS(int, js_picture_height, (), { return Module.quelmPage.loading[0].height; });
// Copies the picture's RGBA pixels to `rgba`; 0 when the page kept none (a picture too big).
EM_JS(int, js_copy_picture, (std::uint8_t* rgba, int size), {
    const pixels = Module.quelmPage.loading[0].rgba;
    if (!pixels || pixels.length !== size) return 0;
    HEAPU8.set(pixels, rgba);
    return 1;
});
// Copies the columns the page drew itself (text in a BDF font) to `columns` when given; returns
// how many it has, 0 for a picture of pixels.
EM_JS(int, js_copy_picture_columns, (std::uint8_t* columns), {
    const drawn = Module.quelmPage.loading[0].columns;
    if (!drawn) return 0;
    if (columns) HEAPU8.set(drawn, columns);
    return drawn.length;
});
EM_JS(void, js_picture_done, (const char* error), {
    Module.quelmPage.loadDone(error ? UTF8ToString(error) : null);
});
// clang-format on

namespace web {

void load_page_picture(pc::Pc& pc, bool at_cursor) {
    if (const int drawn = js_copy_picture_columns(nullptr); drawn > 0) {
        std::vector<std::uint8_t> columns(static_cast<std::size_t>(drawn));
        js_copy_picture_columns(columns.data());
        const std::optional<std::string> fault =
            host::load_picture(pc, kDefaultDataSegment, columns, at_cursor);
        js_picture_done(fault ? fault->c_str() : nullptr);
        return;
    }
    message::RgbaPicture picture;
    picture.width = js_picture_width();
    picture.height = js_picture_height();
    if (picture.width >= 1 && picture.height >= 1 && picture.width <= message::kPictureMaxWidth &&
        picture.height <= message::kPictureMaxHeight) {
        picture.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
        if (!js_copy_picture(picture.rgba.data(), static_cast<int>(picture.rgba.size())))
            picture.rgba.clear();
    }
    auto columns = message::picture_columns(picture);
    std::optional<std::string> fault;
    if (const std::string* bad = std::get_if<std::string>(&columns))
        fault = *bad;
    else
        fault = host::load_picture(pc, kDefaultDataSegment, std::get<std::vector<std::uint8_t>>(columns),
                                   at_cursor);
    js_picture_done(fault ? fault->c_str() : nullptr);
}

}  // namespace web
