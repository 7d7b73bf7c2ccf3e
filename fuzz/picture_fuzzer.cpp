// Feeds arbitrary bytes to the PNG reader and the picture conversion, as --load, --insert and a
// dropped file do. A picture comes back with its size, and within the sign's size with all its
// pixels, or is refused with words; the columns it makes are one character of its width that
// lights no dot below its height.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "message/picture.h"
#include "png/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const io::Result<message::RgbaPicture> decoded =
        png::read_png(std::span(data, size), message::kPictureMaxWidth, message::kPictureMaxHeight);
    if (!decoded) {
        if (decoded.error().empty()) std::abort();
        return 0;
    }
    const message::RgbaPicture& picture = *decoded;
    const bool fits =
        picture.width <= message::kPictureMaxWidth && picture.height <= message::kPictureMaxHeight;
    if (fits && picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
        std::abort();
    const io::Result<std::vector<std::uint8_t>> columns = message::picture_columns(picture);
    if (!columns) {
        if (fits || columns.error().empty()) std::abort();
        return 0;
    }
    const std::vector<std::uint8_t>& made = *columns;
    if (made.size() != static_cast<std::size_t>(picture.width) || (made[0] & 0x80) == 0)
        std::abort();
    for (std::size_t x = 0; x < made.size(); ++x)
        if ((x > 0 && (made[x] & 0x80)) || (made[x] & 0x7F) >> picture.height) std::abort();
    return 0;
}
